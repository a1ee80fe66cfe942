/*
 * Checks the render states derived from GlobalState against one table of expectations with a row
 * per kind. Cases() builds the rows, each holding a maker, a check of the default values and a
 * change to other values. Four of the tests walk these rows to compare type names, kind numbers
 * and stream sizes, the shared table of default states, its filling and emptying at start-up and
 * shutdown, and a save and load of default and changed values. The last test sets fields by hand
 * and compares raw bytes. A new kind needs its own row, because the start-up test compares its
 * matches with GlobalState::KindCount.
 */
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

// Compares the channels exactly, without a tolerance. That suits these tests because the expected
// values are plain literals such as 0.2f and no arithmetic comes between.
bool SameColor(const ColorRGBA& c, float r, float g, float b, float a)
{
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// The cast is unchecked, so T has to be the class that the same row's make function creates.
template <typename T>
T& As(GlobalState* state)
{
    return *static_cast<T*>(state);
}

// The functions take the base pointer so that rows for different classes fit in one vector;
// inside, As leads back to the concrete class.
struct StateCase
{
    const char* typeName;
    int kind;
    // Bytes the class adds to the SceneObject part of the stream, with a bool taking one byte.
    // AlphaState has two bools, three integers and a float: 2 + 12 + 4 = 18.
    int bytes;
    // Gives a new object that nothing owns yet, so the caller puts it in a Pointer at once.
    std::function<GlobalState*()> make;
    // Checks the documented defaults.
    std::function<void(GlobalState*)> expectDefaults;
    // Moves every field away from its default.
    std::function<void(GlobalState*)> change;
};

// The table is built anew on each call. Its kinds run from 0 to 10 without gap or duplicate, which
// lets the start-up test compare a plain count with KindCount.
std::vector<StateCase> Cases()
{
    return {
        {"Fm3.AlphaState", 0, 18, [] { return new AlphaState; },
         [](GlobalState* s)
         {
             auto& a = As<AlphaState>(s);
             EXPECT_FALSE(a.blendEnabled);
             EXPECT_EQ(a.sourceBlend, 4);
             EXPECT_EQ(a.destinationBlend, 5);
             EXPECT_FALSE(a.testEnabled);
             EXPECT_EQ(a.testFunction, 7);
             EXPECT_EQ(a.reference, 0.0f);
         },
         [](GlobalState* s)
         {
             auto& a = As<AlphaState>(s);
             a.blendEnabled = a.testEnabled = true;
             // The three integers get different values, so a load that swapped two of them would
             // save to other bytes afterwards.
             a.sourceBlend = 12;
             a.destinationBlend = 11;
             a.testFunction = 4;
             a.reference = 0.25f;
         }},
        {"Fm3.CullState", 1, 9, [] { return new CullState; },
         [](GlobalState* s)
         {
             auto& c = As<CullState>(s);
             EXPECT_TRUE(c.enabled);
             EXPECT_EQ(c.frontFace, 0);
             EXPECT_EQ(c.cullFace, 1);
         },
         [](GlobalState* s)
         {
             auto& c = As<CullState>(s);
             c.enabled = false;
             c.frontFace = 1;
             c.cullFace = 0;
         }},
        {"Fm3.DitherState", 2, 1, [] { return new DitherState; },
         [](GlobalState* s) { EXPECT_FALSE(As<DitherState>(s).enabled); },
         [](GlobalState* s) { As<DitherState>(s).enabled = true; }},
        {"Fm3.FogState", 3, 37, [] { return new FogState; },
         [](GlobalState* s)
         {
             auto& f = As<FogState>(s);
             // One byte for enabled, 12 for three floats, 16 for the colour and 8 for two integers
             // make up the 37 bytes of this row.
             EXPECT_FALSE(f.enabled);
             EXPECT_EQ(f.start, 0.0f);
             EXPECT_EQ(f.end, 1.0f);
             EXPECT_EQ(f.density, 1.0f);
             EXPECT_TRUE(SameColor(f.color, 0, 0, 0, 1));
             EXPECT_EQ(f.densityFunction, 0);
             EXPECT_EQ(f.quality, 0);
         },
         [](GlobalState* s)
         {
             auto& f = As<FogState>(s);
             f.enabled = true;
             f.start = 10;
             f.end = 500;
             f.density = 0.5f;
             f.color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
             f.densityFunction = 2;
             f.quality = 1;
         }},
        {"Fm3.MaterialState", 4, 68, [] { return new MaterialState; },
         [](GlobalState* s)
         {
             auto& m = As<MaterialState>(s);
             EXPECT_TRUE(SameColor(m.emissive, 0, 0, 0, 1));
             EXPECT_TRUE(SameColor(m.ambient, 0.2f, 0.2f, 0.2f, 1));
             EXPECT_TRUE(SameColor(m.diffuse, 0.8f, 0.8f, 0.8f, 1));
             EXPECT_TRUE(SameColor(m.specular, 0, 0, 0, 1));
             EXPECT_EQ(m.shininess, 1.0f);
         },
         [](GlobalState* s)
         {
             auto& m = As<MaterialState>(s);
             // No two channels share a value, so exchanged colours or channels cannot go unnoticed
             // in the second save.
             m.emissive = ColorRGBA(1, 2, 3, 4);
             m.ambient = ColorRGBA(5, 6, 7, 8);
             m.diffuse = ColorRGBA(9, 10, 11, 12);
             m.specular = ColorRGBA(13, 14, 15, 16);
             m.shininess = 64;
         }},
        {"Fm3.ShadeState", 5, 4, [] { return new ShadeState; },
         [](GlobalState* s) { EXPECT_EQ(As<ShadeState>(s).mode, 1); },
         [](GlobalState* s) { As<ShadeState>(s).mode = 0; }},
        {"Fm3.WireframeState", 6, 1, [] { return new WireframeState; },
         [](GlobalState* s) { EXPECT_FALSE(As<WireframeState>(s).enabled); },
         [](GlobalState* s) { As<WireframeState>(s).enabled = true; }},
        {"Fm3.ZBufferState", 7, 6, [] { return new ZBufferState; },
         [](GlobalState* s)
         {
             auto& z = As<ZBufferState>(s);
             EXPECT_TRUE(z.enabled);
             EXPECT_TRUE(z.writable);
             EXPECT_EQ(z.compare, 3);
         },
         [](GlobalState* s)
         {
             auto& z = As<ZBufferState>(s);
             z.enabled = z.writable = false;
             z.compare = 6;
         }},
        {"Fm3.StencilBufferState", 8, 26, [] { return new StencilBufferState; },
         [](GlobalState* s)
         {
             auto& t = As<StencilBufferState>(s);
             // Two bools and six four-byte fields make up the 26 bytes of this row.
             EXPECT_FALSE(t.enabled);
             EXPECT_FALSE(t.writable);
             EXPECT_EQ(t.compare, 3);
             EXPECT_EQ(t.reference, 0);
             EXPECT_EQ(t.mask, 0xFFFFFFFFu);
             EXPECT_EQ(t.onStencilFail, 0);
             EXPECT_EQ(t.onDepthFail, 0);
             EXPECT_EQ(t.onDepthPass, 0);
         },
         [](GlobalState* s)
         {
             auto& t = As<StencilBufferState>(s);
             t.enabled = t.writable = true;
             t.compare = 2;
             t.reference = -7;
             t.mask = 0x80000001u;
             t.onStencilFail = 1;
             t.onDepthFail = 4;
             t.onDepthPass = 5;
         }},
        {"Fm3.ColorState", 9, 16, [] { return new ColorState; },
         [](GlobalState* s) { EXPECT_TRUE(SameColor(As<ColorState>(s).color, 1, 1, 1, 1)); },
         [](GlobalState* s) { As<ColorState>(s).color = ColorRGBA(0.5f, 0.25f, 0.125f, 0); }},
        {"Fm3.ShadowState", 10, 2, [] { return new ShadowState; },
         [](GlobalState* s)
         {
             EXPECT_FALSE(As<ShadowState>(s).castsShadow);
             EXPECT_FALSE(As<ShadowState>(s).secondFlag);
         },
         [](GlobalState* s) { As<ShadowState>(s).castsShadow = As<ShadowState>(s).secondFlag = true; }},
    };
}

class GlobalStateTest : public ::testing::Test
{
protected:
    // Runs before each TEST_F below. The start-up test is a plain TEST and skips it, since it goes
    // through Main::Initialize instead.
    void SetUp() override { InstallSceneFactories(); }
};

TEST_F(GlobalStateTest, EachKindHasItsTypeDefaultsAndStreamSize)
{
    const StreamFormatVersion version = StreamFormatVersion::Current();
    for (const StateCase& c : Cases())
    {
        SCOPED_TRACE(c.typeName);
        Pointer<GlobalState> state(c.make());
        EXPECT_STREQ(state->GetType()->GetName(), c.typeName);
        EXPECT_TRUE(state->GetType()->InheritsFrom(&GlobalState::ClassType()));
        EXPECT_EQ(state->GetStateType(), c.kind);
        // The qualified call bypasses the override and gives the size of the SceneObject part
        // alone, so the difference is what the state itself adds.
        EXPECT_EQ(state->GetStreamSize(version) - state->SceneObject::GetStreamSize(version), c.bytes);
        c.expectDefaults(state);
    }
}

TEST_F(GlobalStateTest, DefaultTableHoldsOneDefaultStatePerKind)
{
    for (const StateCase& c : Cases())
    {
        SCOPED_TRACE(c.typeName);
        GlobalState* fallback = GlobalState::GetDefault(c.kind);
        ASSERT_NE(fallback, nullptr);
        EXPECT_STREQ(fallback->GetType()->GetName(), c.typeName);
        EXPECT_EQ(fallback->GetStateType(), c.kind);
        c.expectDefaults(fallback);
        // A missing state is replaced by the very object in the table, not by an equal copy.
        EXPECT_EQ(GlobalState::OrDefault(nullptr, c.kind), fallback);
    }
    // Kinds just outside both ends of the table give null.
    EXPECT_EQ(GlobalState::GetDefault(-1), nullptr);
    EXPECT_EQ(GlobalState::GetDefault(GlobalState::KindCount), nullptr);
}

// The start-up fills the table from the initialisers each kind queued before
// main, and the terminators empty it again. Run in a child process, in a
// fresh directory for the leak report the start-up may write.
TEST(GlobalStateStartup, InitialisersFillAndTerminatorsEmptyTheDefaultTable)
{
    const char* base = std::getenv("FM_TEST_TMP");
    const std::string parent = base ? base : "/tmp";
    std::filesystem::create_directories(parent);
    // mkdtemp overwrites the six X characters with a unique suffix, so the string has to be
    // writable and is passed through data().
    std::string pattern = parent + "/defaultsXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The statement runs in a child process, so neither the changed directory nor the emptied
    // table reaches the other tests. It reports by exit code: 0 for success, 1 for a wrong table,
    // 2 when the directory could not be entered.
    EXPECT_EXIT(
        {
            if (chdir(pattern.c_str()) != 0)
                std::_Exit(2);
            for (int kind = 0; kind < GlobalState::KindCount; ++kind)
                GlobalState::SetDefault(kind, nullptr);
            Main::Initialize();
            int filled = 0;
            for (const StateCase& c : Cases())
            {
                GlobalState* state = GlobalState::GetDefault(c.kind);
                // Adds 1 when the slot is filled with the right type. The null test comes first
                // because an empty slot has no type to ask.
                filled += state && std::strcmp(state->GetType()->GetName(), c.typeName) == 0;
            }
            Main::Terminate();
            int left = 0;
            for (int kind = 0; kind < GlobalState::KindCount; ++kind)
                left += GlobalState::GetDefault(kind) != nullptr;
            std::_Exit(filled == GlobalState::KindCount && left == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalStateTest, DefaultAndChangedStatesSurviveTheStream)
{
    for (const StateCase& c : Cases())
    {
        SCOPED_TRACE(c.typeName);
        Pointer<GlobalState> state(c.make());
        Pointer<GlobalState> loaded = RoundTrip<GlobalState>(state);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetType()->GetName(), c.typeName);
        c.expectDefaults(loaded);

        // A changed state saves to other bytes, and its loaded copy saves to
        // the same bytes again: every field went through.
        const std::string defaultBytes = SaveObject(state);
        // The change is made in place, so the default bytes had to be saved before it.
        c.change(state);
        const std::string changedBytes = SaveObject(state);
        // An empty result would also differ from the default bytes and pass the next check, so it
        // is ruled out first.
        ASSERT_FALSE(changedBytes.empty());
        EXPECT_NE(changedBytes, defaultBytes);
        Pointer<Object> reloaded = LoadObject(changedBytes);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(SaveObject(reloaded), changedBytes);
    }
}

TEST_F(GlobalStateTest, FieldsAreStreamedInOrderWithOneByteBools)
{
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->blendEnabled = true;
    // Four different byte values make the byte order visible: the low byte 4 comes first in the
    // stream.
    alpha->sourceBlend = 0x01020304;
    alpha->destinationBlend = -2;
    alpha->testEnabled = false;
    alpha->testFunction = 6;
    alpha->reference = 1.0f;
    const std::string bytes = SaveObject(alpha);
    // The 18 bytes sit just before the record's dynamic-attribute count.
    ASSERT_GE(bytes.size(), 22u);
    // Skips back over the 4-byte count and the 18 bytes of the state. The size check above keeps
    // this unsigned subtraction from wrapping.
    const std::string form = bytes.substr(bytes.size() - 4 - 18, 18);
    // In order: true, 0x01020304, -2 as FE FF FF FF, false, 6, and 1.0f, whose bits are
    // 0x3F800000.
    const unsigned char expected[18] = {1, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF,
                                        0, 6, 0, 0, 0, 0,    0,    0x80, 0x3F};
    EXPECT_EQ(form, std::string(reinterpret_cast<const char*>(expected), 18));

    Pointer<StencilBufferState> stencil(new StencilBufferState);
    // The mask starts at offset 10 of the 26 bytes: two bools, then two four-byte integers. Its
    // default has all bits set, hence four FF bytes.
    const std::string stencilBytes = SaveObject(stencil);
    // enabled, writable, compare, reference, then the mask.
    EXPECT_EQ(stencilBytes.substr(stencilBytes.size() - 4 - 26 + 10, 4), std::string(4, '\xFF'));
}

} // namespace
