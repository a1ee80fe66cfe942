// Capability level, effect support, extension names and versions over a
// driver made up by the test: its integers, extension string and loader
// statuses are set here, no OpenGL call is needed.

#include "TestGlRenderer.h"
#include "TestPrograms.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/GlExtensionNames.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace Fm3;

namespace
{

// Checks how the renderer turns driver limits, loader statuses and extension names into answers
// about what it supports. A renderer subclass overrides the integer and extension string queries
// to read fields that the tests fill in. The fixture saves the global status table and four entry
// point addresses, replaces them with a capable baseline, and restores them afterwards. Tests then
// worsen single inputs and ask again for the level, the version or the support of an effect. This
// empty function only lends its address to entry points that must look present.
void Present()
{
}

// The programs' limits of the made-up driver.
GLint maxInstructions = 128;
// The shader test asks for exactly 128 instructions and 96 parameters and then for one more of
// each, so changing either default moves the boundary it checks.
GLint maxLocalParameters = 96;

// Ignores the target, so vertex and pixel programs share the same limits. For any other name the
// output is left untouched.
void APIENTRY FakeGetProgramiv(GLenum, GLenum name, GLint* out)
{
    if (name == GL_MAX_PROGRAM_INSTRUCTIONS_ARB)
        *out = maxInstructions;
    else if (name == GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB)
        *out = maxLocalParameters;
}

class FakeDriverRenderer final : public FmTest::TestGlRenderer
{
public:
    FakeDriverRenderer() : TestGlRenderer(64, 64) {}

    std::map<unsigned int, int> integers;
    std::string extensions;

    // The pointer is good only until the string is next assigned, so a test must set the string
    // before the query that uses it.
    const char* GetExtensionString() override { return extensions.c_str(); }

protected:
    int QueryInteger(unsigned int name) override
    {
        // Looks up with find so that a query does not add an entry. A limit that no test has set
        // reads as 0.
        auto found = integers.find(name);
        return found == integers.end() ? 0 : found->second;
    }
};

// GoogleTest builds a new fixture object for each test, so the renderer's fields start afresh. The
// status table and the addresses are global and need the explicit save and restore.
class MadeUpDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saving has to come before the fill below, or TearDown would put the made-up values back.
        std::copy(std::begin(GlExtensionStatus), std::end(GlExtensionStatus), std::begin(savedStatus));
        saved[0] = Gl::glActiveTextureARB.address;
        saved[1] = Gl::glClientActiveTextureARB.address;
        saved[2] = Gl::glGetProgramivARB.address;
        saved[3] = Gl::glGenFramebuffersEXT.address;

        // Everything starts out complete, so a test needs to name only what it takes away.
        std::fill(std::begin(GlExtensionStatus), std::end(GlExtensionStatus), GlExtensionComplete);
        Gl::glActiveTextureARB.address = &Present;
        Gl::glClientActiveTextureARB.address = &Present;
        // Unlike the entry points set to Present, this one is really called for the program
        // limits, so it needs the matching signature.
        Gl::glGetProgramivARB.address = reinterpret_cast<GlProc>(&FakeGetProgramiv);
        Gl::glGenFramebuffersEXT.address = &Present;
        // With 4 units, textures of 2048 and complete versions the baseline reaches level 3, the
        // highest in the table of cases below.
        renderer.integers[GL_MAX_TEXTURE_UNITS] = 4;
        renderer.integers[GL_MAX_TEXTURE_SIZE] = 2048;
        renderer.extensions = "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program";
    }

    void TearDown() override
    {
        std::copy(std::begin(savedStatus), std::end(savedStatus), std::begin(GlExtensionStatus));
        Gl::glActiveTextureARB.address = saved[0];
        Gl::glClientActiveTextureARB.address = saved[1];
        Gl::glGetProgramivARB.address = saved[2];
        Gl::glGenFramebuffersEXT.address = saved[3];
    }

    // GlExtension is a scoped enum, so the cast is needed to use it as an index into the table.
    static void SetStatus(GlExtension record, std::int32_t status)
    {
        GlExtensionStatus[static_cast<int>(record)] = status;
    }

    FakeDriverRenderer renderer;
    std::int32_t savedStatus[GlExtensionCount] = {};
    GlProc saved[4] = {};
};

} // namespace

TEST_F(MadeUpDriver, CapabilityLevelFollowsUnitsSizeAndVersions)
{
    struct Case
    {
        const char* what;
        int units;
        int size;
        // Loader statuses as plain numbers: 2 in the rows called complete, 1 in those called
        // incomplete.
        std::int32_t version11;
        std::int32_t version13;
        std::int32_t version20;
        bool activeTexture;
        int level;
    };
    // Level 0 follows from a single shortfall in units, texture size, version 1.1 or the entry
    // point. Two units, or an incomplete 1.3, hold the level at 1, and only a complete 2.0 lifts
    // it from 2 to 3. The row with 1.3 incomplete has 2.0 complete and still gives 1, so the
    // higher version does not make up for the lower.
    const Case cases[] = {
        {"2 units, 1.3 complete", 2, 2048, 2, 2, 2, true, 1},
        {"4 units, 2.0 incomplete", 4, 2048, 2, 2, 1, true, 2},
        {"4 units, 2.0 complete", 4, 2048, 2, 2, 2, true, 3},
        {"1.3 incomplete", 4, 2048, 2, 1, 2, true, 1},
        {"one unit", 1, 2048, 2, 2, 2, true, 0},
        {"textures below 256", 4, 128, 2, 2, 2, true, 0},
        {"1.1 incomplete", 4, 2048, 1, 2, 2, true, 0},
        {"no multitexture entry point", 8, 4096, 2, 2, 2, false, 0},
        {"no multitexture entry point, 2 units", 2, 2048, 2, 2, 2, false, 0},
    };
    // Each case sets all six inputs, so no row depends on the one before it.
    for (const Case& c : cases)
    {
        renderer.integers[GL_MAX_TEXTURE_UNITS] = c.units;
        renderer.integers[GL_MAX_TEXTURE_SIZE] = c.size;
        SetStatus(GlExtension::VERSION_1_1, c.version11);
        SetStatus(GlExtension::VERSION_1_3, c.version13);
        SetStatus(GlExtension::VERSION_2_0, c.version20);
        Gl::glActiveTextureARB.address = c.activeTexture ? &Present : nullptr;
        EXPECT_EQ(renderer.GetCapabilityLevel(), c.level) << c.what;
    }
}

TEST_F(MadeUpDriver, VersionsFollowTheStatusTableDownTo10)
{
    // Newest first, in step with the first six rows of expected. The seventh row, 1.0, is the
    // answer when no version is complete.
    const GlExtension versions[] = {GlExtension::VERSION_2_0, GlExtension::VERSION_1_5, GlExtension::VERSION_1_4,
                                    GlExtension::VERSION_1_3, GlExtension::VERSION_1_2, GlExtension::VERSION_1_1};
    const int expected[][2] = {{2, 0}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}};
    // With first at 2, versions 2.0 and 1.5 are incomplete and 1.4 is the newest complete one,
    // which is row 2. With first at 6 all are incomplete and the last row applies.
    for (int first = 0; first <= 6; ++first)
    {
        // Versions before `first` are incomplete; the rest are complete.
        for (int i = 0; i < 6; ++i)
            SetStatus(versions[i], i < first ? GlExtensionIncomplete : GlExtensionComplete);
        EXPECT_EQ(OpenGLRenderer::GetMajorVersion(), expected[first][0]) << first;
        EXPECT_EQ(OpenGLRenderer::GetMinorVersion(), expected[first][1]) << first;
    }
}

TEST_F(MadeUpDriver, ShadowMapNeedsThreeUnitsAndLargeTextures)
{
    Pointer<ShadowMapEffect> shadow(new ShadowMapEffect);
    EXPECT_TRUE(renderer.SupportsEffect(shadow));

    renderer.integers[GL_MAX_TEXTURE_UNITS] = 2;
    EXPECT_FALSE(renderer.SupportsEffect(shadow)) << "2 units";
    // Units go back to 4 so that the texture size is the only possible reason for the next
    // refusal.
    renderer.integers[GL_MAX_TEXTURE_UNITS] = 4;
    renderer.integers[GL_MAX_TEXTURE_SIZE] = 512;
    EXPECT_FALSE(renderer.SupportsEffect(shadow)) << "textures of 512";
    // 1024 is enough and 512 is not; sizes between the two are not pinned down here.
    renderer.integers[GL_MAX_TEXTURE_SIZE] = 1024;
    EXPECT_TRUE(renderer.SupportsEffect(shadow));

    SetStatus(GlExtension::EXT_framebuffer_object, GlExtensionNotLoaded);
    EXPECT_FALSE(renderer.SupportsEffect(shadow)) << "no framebuffer objects";
    // An incomplete extension is still accepted, unlike one that is not loaded. What then decides
    // is the entry point itself, removed next.
    SetStatus(GlExtension::EXT_framebuffer_object, GlExtensionIncomplete);
    EXPECT_TRUE(renderer.SupportsEffect(shadow));
    Gl::glGenFramebuffersEXT.address = nullptr;
    EXPECT_FALSE(renderer.SupportsEffect(shadow)) << "no glGenFramebuffersEXT";
}

TEST_F(MadeUpDriver, ShaderEffectsNeedTheSwitchTheProfileAndTheLimits)
{
    Pointer<ShaderEffect> effect(new ShaderEffect);
    Pointer<FmTest::TestVertexProgram> vertex(new FmTest::TestVertexProgram);
    Pointer<FmTest::TestPixelProgram> pixel(new FmTest::TestPixelProgram);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    // Exactly at both limits of the made-up driver: the limits are inclusive.
    vertex->SetNeeds(0, 128, 96);
    pixel->SetNeeds(4, 10, 4);
    EXPECT_TRUE(renderer.SupportsEffect(effect));

    renderer.SetShadersEnabled(false);
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "shaders switched off";
    // An effect without programs has no needs that could fail, so its refusal can come only from
    // the switch.
    Pointer<ShaderEffect> empty(new ShaderEffect);
    EXPECT_FALSE(renderer.SupportsEffect(empty)) << "shaders switched off, no programs";
    renderer.SetShadersEnabled(true);
    EXPECT_TRUE(renderer.SupportsEffect(empty));

    vertex->SetNeeds(0, 129, 96);
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "too many instructions";
    vertex->SetNeeds(0, 128, 97);
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "too many local parameters";
    // The counts are small here, so the profile alone can cause the refusal.
    vertex->SetNeeds(2, 10, 4);
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "profile 2 is not in the string";
    // The vertex program is made acceptable again before the pixel program gets the foreign
    // profile.
    vertex->SetNeeds(0, 10, 4);
    pixel->SetNeeds(10, 10, 4);
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "a profile of the other back end";
    pixel->SetNeeds(4, 10, 4);
    // Without the entry point the limits cannot be asked for, and the effect is refused rather
    // than assumed to fit.
    Gl::glGetProgramivARB.address = nullptr;
    EXPECT_FALSE(renderer.SupportsEffect(effect)) << "no glGetProgramivARB";
}

TEST_F(MadeUpDriver, TextureCountAndEffectClasses)
{
    Pointer<TextureEffect> textured(new TextureEffect);
    Pointer<VertexColorEffect> colored(new VertexColorEffect);
    // A bare Effect is refused although it asks for nothing: support is granted to known effect
    // classes.
    Pointer<Effect> plain(new Effect);
    EXPECT_TRUE(renderer.SupportsEffect(textured));
    EXPECT_TRUE(renderer.SupportsEffect(colored));
    EXPECT_FALSE(renderer.SupportsEffect(plain));

    // Fills the effect up to the 4 units of the baseline; the fifth texture below is one too many.
    for (int i = 0; i < 4; ++i)
        textured->AppendTexture(new Texture);
    EXPECT_TRUE(renderer.SupportsEffect(textured));
    textured->AppendTexture(new Texture);
    EXPECT_FALSE(renderer.SupportsEffect(textured)) << "5 textures on 4 units";
}

TEST(ExtensionNames, WholeNamesAnywhereInTheString)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool found;
    };
    // In the first row the longer name begins with the wanted one, so the search must go on past
    // that partial hit. In the second row no whole name follows and the answer is false. Null on
    // either side counts as not found.
    const Case cases[] = {
        {"GL_NV_vertex_program2 GL_NV_vertex_program", "GL_NV_vertex_program", true},
        {"GL_NV_vertex_program2 GL_NV_vertex_program3", "GL_NV_vertex_program", false},
        {"GL_XNV_vertex_program", "GL_NV_vertex_program", false},
        {"GL_A GL_NV_vertex_program GL_B", "GL_NV_vertex_program", true},
        {"GL_NV_vertex_program", "GL_NV_vertex_program", true},
        {"GL_A GL_B ", "GL_B", true},
        {"", "GL_A", false},
        {"GL_A", "", false},
        {nullptr, "GL_A", false},
        {"GL_A", nullptr, false},
    };
    // The message replaces null pointers because streaming a null character pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(HasExtensionName(c.list, c.name), c.found)
            << (c.list ? c.list : "(null)") << " / " << (c.name ? c.name : "(null)");
}

TEST_F(MadeUpDriver, ProfileNamedLaterBehindALongerNameIsSupported)
{
    // The same partial hit as in the table above, this time through the renderer's own query.
    renderer.extensions = "GL_NV_vertex_program2 GL_NV_vertex_program";
    EXPECT_TRUE(renderer.IsExtensionSupported(OpenGLRenderer::ProfileExtension(1)));
    EXPECT_FALSE(renderer.IsExtensionSupported(OpenGLRenderer::ProfileExtension(3)));
    EXPECT_FALSE(renderer.IsExtensionSupported(OpenGLRenderer::ProfileExtension(8)));
    // An index past the known profiles yields a string and not null, so the result can go straight
    // into a name lookup.
    EXPECT_STREQ(OpenGLRenderer::ProfileExtension(11), "invalid");
    EXPECT_STREQ(OpenGLRenderer::ProfileExtension(7), "GL_NV_fragment_program2");
}

namespace
{

// Plays a driver that ignores the query, which shows what value the renderer itself puts in the
// output beforehand.
void APIENTRY SilentGetProgramiv(GLenum, GLenum, GLint*)
{
}

} // namespace

TEST_F(MadeUpDriver, ProgramLengthIsZeroWhenTheDriverWritesNothing)
{
    Gl::glGetProgramivARB.address = reinterpret_cast<GlProc>(&SilentGetProgramiv);
    // 77 is a marker: neither 0 nor one of the limits, so an untouched output can be told from a
    // written one.
    int value = 77;
    renderer.GetProgramCapability(0, 0, &value);
    EXPECT_EQ(value, 0);
    value = 77;
    renderer.GetProgramCapability(1, 8, &value);
    EXPECT_EQ(value, 77) << "the limits keep what the caller had";
    // The value is still 77 from the query before, so an unknown query must leave it alone too.
    renderer.GetProgramCapability(0, 9, &value);
    EXPECT_EQ(value, 77) << "no such query";
}
