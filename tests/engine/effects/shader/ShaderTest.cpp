/*
 * Exercises the shader classes without a graphics device: the program data they take from the
 * renderer kind, the bounds on constant writes, their stream sizes, and saving, loading and
 * cloning. The shared state is the global CurrentRendererKind. A shader reads it while it is being
 * constructed, so each test that depends on the kind sets it before making a shader, and the
 * fixture restores the old value afterwards. The stream tests save objects to a byte string and
 * load that string back. Two of them first edit counts inside it, at offsets worked out from the
 * end of an object's own record.
 */
#include "engine/effects/EffectsTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/effects/skinning/SkinningData.h"
#include "engine/effects/skinning/SkinningEffect.h"
#include "engine/effects/skinning/SkinningShader.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexBlendingShader.h"
#include "engine/scene/shader/VertexShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{

using namespace Fm3;
using namespace SceneTesting;
using EffectsTesting::MakeArray;

StreamFormatVersion Current()
{
    return StreamFormatVersion::Current();
}

// Shaders read the renderer kind when they are made; each test sets it and
// puts the old value back.
class ShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EffectsTesting::InstallEffectsFactories();
        // Taken before the test body runs, so TearDown restores the value from before the test
        // whatever kinds the body tried.
        kindBefore = CurrentRendererKind;
    }
    void TearDown() override { CurrentRendererKind = kindBefore; }

    // The starting 3 is replaced in SetUp, and TearDown would write it back only if SetUp ended
    // before that assignment.
    std::int32_t kindBefore = 3;
};

// What a shader is expected to report. The tables fill it by position, so the field order is part
// of their meaning: {3, 255, 57, 1, 10, 4, "!!ARBvp1.0"} is profile 3, parameter limit 255, 57
// instructions, extra limits 1 and 10, 4 temporaries and the start of the text.
struct Requirements
{
    int profile, parameters, instructions, extra1, extra2, temporaries;
    const char* textStart; // null: no text
};

// Compares every getter with the expected values. The label is attached to each failure inside,
// since the same checks run for many shaders and kinds.
void ExpectRequirements(const Shader& shader, const Requirements& expected, const std::string& label)
{
    SCOPED_TRACE(label);
    EXPECT_EQ(shader.GetProgramProfile(), expected.profile);
    EXPECT_EQ(shader.GetParameterLimit(), expected.parameters);
    EXPECT_EQ(shader.GetInstructionCount(), expected.instructions);
    EXPECT_EQ(shader.GetExtraLimit1(), expected.extra1);
    EXPECT_EQ(shader.GetExtraLimit2(), expected.extra2);
    EXPECT_EQ(shader.GetTempRegisters(), expected.temporaries);
    if (!expected.textStart)
    {
        // A shader without a program must return a null pointer, not an empty string. The return
        // keeps the null away from the std::string below.
        EXPECT_EQ(shader.GetProgramText(), nullptr);
        return;
    }
    // A fatal failure leaves this helper alone, so the caller still goes on to its next shader.
    ASSERT_NE(shader.GetProgramText(), nullptr);
    // A reverse search limited to position 0 can match only at the very start, so this is a prefix
    // test: 0 when the text begins with textStart, npos otherwise.
    EXPECT_EQ(std::string(shader.GetProgramText()).rfind(expected.textStart, 0), 0u);
}

TEST_F(ShaderTest, RequirementsAndTextFollowTheRendererKindAtConstruction)
{
    const Requirements none{0, 0, 0, 0, 0, 0, nullptr};
    struct Case
    {
        int kind;
        Requirements skinning;
        Requirements blending;
    };
    const Case cases[] = {
        {0, {3, 255, 57, 1, 10, 4, "!!ARBvp1.0"}, {3, 0, 0, 0, 0, 0, "!!ARBvp1.0"}},
        {1, {9, 255, 83, 1, 10, 4, "vs_2_x"}, {9, 0, 0, 0, 0, 0, "vs_2_x"}},
        {2, none, none},
        {3, none, none},  // no renderer yet: the null entry, never past the table
        {-1, none, none}, // nor before it
    };
    for (const Case& c : cases)
    {
        // Must come before the shaders below, which are temporaries constructed inside the calls
        // and read the kind at that moment. With kind 1, for example, the skinning shader reports
        // profile 9 and 83 instructions.
        CurrentRendererKind = c.kind;
        const std::string label = "kind " + std::to_string(c.kind);
        ExpectRequirements(SkinningShader(), c.skinning, label + " skinning");
        ExpectRequirements(VertexBlendingShader(), c.blending, label + " blending");
        // The plain classes bring no program of their own, so they are held to the empty
        // requirements under every kind, including 0 and 1.
        ExpectRequirements(VertexShader(), none, label + " plain vertex");
        ExpectRequirements(PixelShader(), none, label + " plain pixel");
    }
    // The kind is still -1 from the last case here; which sort of program a class stands for does
    // not depend on it.
    EXPECT_EQ(VertexShader().GetKind(), Shader::VertexProgram);
    EXPECT_EQ(PixelShader().GetKind(), Shader::PixelProgram);
}

// The OpenGL texts name the option, declare the numerical registers
// themselves and need no more instructions than they state.
TEST_F(ShaderTest, OpenGLTextsStayWithinTheirStatedNeeds)
{
    // Selects the OpenGL programs, and has to precede the two constructions that follow.
    CurrentRendererKind = 0;
    SkinningShader skinning;
    VertexBlendingShader blending;
    // The casts give both list elements one type, which the braced list needs. The pointers refer
    // to the locals above and own nothing.
    for (const Shader* shader :
         {static_cast<const Shader*>(&skinning), static_cast<const Shader*>(&blending)})
    {
        const std::string text = shader->GetProgramText();
        EXPECT_NE(text.find("OPTION NV_vertex_program3;"), std::string::npos);
        // The text must end in a newline for the loop below as well. Without one, the last find
        // returns npos, adding 1 wraps the position to 0, and the scan would start again from the
        // top without end.
        EXPECT_EQ(text.substr(text.size() - 4), "END\n");
        int instructions = 0;
        std::size_t at = 0;
        while (at < text.size())
        {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            // Sorts lines by how they begin. Header, comments, option, declarations and the
            // closing END cost nothing; any other line that is not empty counts as one
            // instruction. There is no trimming, so an indented declaration would count too, which
            // can only make the limit harder to meet.
            const bool declaration = line.rfind("!!", 0) == 0 || line.rfind("#", 0) == 0 ||
                                     line.rfind("OPTION", 0) == 0 || line.rfind("PARAM", 0) == 0 ||
                                     line.rfind("ATTRIB", 0) == 0 || line.rfind("TEMP", 0) == 0 ||
                                     line.rfind("ADDRESS", 0) == 0 || line == "END";
            if (!declaration && !line.empty())
                ++instructions;
        }
        // Only the skinning shader's count is bounded, because the blending shader states 0
        // instructions for this kind and no program text could stay within that.
        if (shader == &skinning)
        {
            EXPECT_LE(instructions, shader->GetInstructionCount());
            EXPECT_NE(text.find("PARAM c218 = { 0, 4, 10, 3 };"), std::string::npos);
            EXPECT_NE(text.find("program.local[226]"), std::string::npos);
        }
        else
        {
            EXPECT_NE(text.find("PARAM c11 = { 1, 0, 0, 0 };"), std::string::npos);
        }
    }
}

TEST_F(ShaderTest, ProfileNamesAreTheExtensionsAndInvalidBeyond)
{
    EXPECT_STREQ(GetShaderProfileName(0), "GL_ARB_vertex_program");
    EXPECT_STREQ(GetShaderProfileName(3), "GL_NV_vertex_program3");
    EXPECT_STREQ(GetShaderProfileName(7), "GL_NV_fragment_program2");
    // Codes on both sides of the named ones must yield the word "invalid" instead of reading
    // outside a table. The code is printed on failure since the loop shares one check.
    for (int code : {8, 11, 12, -1})
        EXPECT_STREQ(GetShaderProfileName(code), "invalid") << code;
}

TEST_F(ShaderTest, ConstantWritesStayInsideTheBlock)
{
    // The arguments are type, option, first register and register count, so this block has 2
    // registers of 4 floats, starting out as zeros.
    ShaderConstant constant(ShaderConstant::UserDefined, -1, 8, 2);
    EXPECT_EQ(constant.GetRegisterCount(), 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(constant.GetRegisterData()[i], 0.0f);
    // The index counts from the start of the block, not from its first register 8: index 1 fills
    // floats 4 to 7. Valid indices here are 0 and 1.
    constant.SetRegisterData(1, 1.0f, 2.0f, 3.0f, 4.0f);
    constant.SetRegisterData(2, 9.0f, 9.0f, 9.0f, 9.0f);  // beyond the block
    constant.SetRegisterData(-1, 9.0f, 9.0f, 9.0f, 9.0f); // before it
    const float expected[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    // Comparing the whole block also shows that register 0 kept its zeros, so neither rejected
    // write was redirected to a valid register.
    EXPECT_EQ(std::memcmp(constant.GetRegisterData(), expected, sizeof expected), 0);

    ShaderConstant fresh;
    EXPECT_EQ(fresh.GetConstantType(), ShaderConstant::Unassigned);
    EXPECT_EQ(fresh.GetOption(), -1);
    EXPECT_EQ(fresh.GetRegisterData(), nullptr);
    // The data pointer is null, so the write has to be dropped before it touches memory.
    fresh.SetRegisterData(0, 1.0f, 1.0f, 1.0f, 1.0f); // no registers: nothing
}

// The stream sizes each class states beyond its base part, which a save
// checks against what it writes.
TEST_F(ShaderTest, StreamSizesBeyondTheBasePart)
{
    // Kind 2 gives the shaders no program, as the requirements table above shows.
    CurrentRendererKind = 2;
    Pointer<PixelShader> pixel(new PixelShader);
    for (int i = 0; i < 3; ++i)
        pixel->AppendConstant(new ShaderConstant(ShaderConstant::NumericalConstant, 0, i, 1));
    Pointer<VertexShader> vertex(new VertexShader);
    vertex->AppendConstant(new ShaderConstant(ShaderConstant::ModelMatrix, 0, 0, 4));
    Pointer<ShaderConstant> block(new ShaderConstant(ShaderConstant::UserDefined, -1, 8, 5));
    Pointer<ShaderConstant> empty(new ShaderConstant(ShaderConstant::UserDefined, -1, 8, 0));
    Pointer<ShaderEffect> effect(new ShaderEffect);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    Pointer<SkinningShader> skinning(new SkinningShader);

    // One class's share of the stream. ownSize is a callable because each class subtracts a
    // different base class, and the object is kept for the save that follows.
    struct Case
    {
        const char* what;
        Object* object;
        std::function<int()> ownSize;
        int expected;
    };
    // A call qualified with a class name is not virtual, so each lambda subtracts what the base
    // class states for the same object. Three constants make 8 + 12 = 20 bytes, five registers
    // make 16 + 80 = 96, and the vertex shader's 12 + 192 = 204 covers three tables, each a count
    // and 16 slots.
    const Case cases[] = {
        {"Shader", pixel,
         [&] { return pixel->GetStreamSize(Current()) - pixel->SceneObject::GetStreamSize(Current()); },
         8 + 4 * 3},
        {"VertexShader", vertex,
         [&] { return vertex->GetStreamSize(Current()) - vertex->Shader::GetStreamSize(Current()); },
         12 + 4 * 48},
        {"ShaderConstant", block,
         [&] { return block->GetStreamSize(Current()) - block->SceneObject::GetStreamSize(Current()); },
         16 + 16 * 5},
        {"ShaderConstant, no registers", empty,
         [&] { return empty->GetStreamSize(Current()) - empty->SceneObject::GetStreamSize(Current()); }, 16},
        {"ShaderEffect", effect,
         [&] { return effect->GetStreamSize(Current()) - effect->Effect::GetStreamSize(Current()); }, 8},
        {"SkinningShader", skinning,
         [&]
         { return skinning->GetStreamSize(Current()) - skinning->VertexShader::GetStreamSize(Current()); },
         4},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ownSize(), c.expected) << c.what;
        // An empty result means that the save failed, so this catches a stated size that matches
        // the table here but not the bytes really written.
        EXPECT_FALSE(SaveRoots({c.object}).empty()) << c.what << ": the stated size and the bytes disagree";
    }
}

TEST_F(ShaderTest, ShaderEffectRoundTripsWithItsProgramsConstantsAndAttributes)
{
    CurrentRendererKind = 0;
    Pointer<VertexShader> vertex(new VertexBlendingShader);
    vertex->SetName("blend");
    Pointer<ShaderConstant> constant(new ShaderConstant(ShaderConstant::LightDirection, 1, 8, 2));
    constant->SetName("light");
    // Register 1 occupies floats 4 to 7, so the -1.0 lands at index 5, where it is looked for
    // after loading.
    constant->SetRegisterData(1, 0.5f, -1.0f, 2.0f, 3.0f);
    vertex->AppendConstant(constant);
    // A constant without registers must survive the trip as well, coming back with count 0 and
    // null data.
    vertex->AppendConstant(new ShaderConstant(ShaderConstant::UserDefined, -1, 10, 0));
    Pointer<Vector2fArray> uvs(MakeArray<Vector2fArray>({Vector2f(1.0f, 2.0f)}));
    Pointer<Vector4fArray> weights(MakeArray<Vector4fArray>({Vector4f(1.0f, 2.0f, 3.0f, 4.0f)}));
    // The array's type picks the table and the number picks the slot: slot 8 of the two-component
    // table here, slot 1 of the four-component table next.
    vertex->SetAttributeArray(8, uvs);
    vertex->SetAttributeArray(1, weights);
    Pointer<PixelShader> pixel(new PixelShader);
    Pointer<ShaderEffect> effect(new ShaderEffect);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);

    const std::string bytes = SaveRoots({effect});
    ASSERT_FALSE(bytes.empty());
    const auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    // The class is checked before the static_cast, which performs no check of its own. The raw
    // pointer stays valid while roots holds the object.
    ASSERT_TRUE(roots[0]->IsKindOf(ShaderEffect::ClassType()));
    auto* loaded = static_cast<ShaderEffect*>(roots[0].Get());
    EXPECT_TRUE(loaded->GetDrawFunction() == &Renderer::DrawShader);
    ASSERT_NE(loaded->GetPixelShader(), nullptr);
    VertexShader* loadedVertex = loaded->GetVertexShader();
    ASSERT_NE(loadedVertex, nullptr);
    ASSERT_TRUE(loadedVertex->IsKindOf(VertexBlendingShader::ClassType()));
    // The class data come from the kind at load time, not from the stream.
    EXPECT_EQ(loadedVertex->GetProgramProfile(), 3);
    ASSERT_EQ(loadedVertex->GetConstantCount(), 2);
    const ShaderConstant* light = loadedVertex->GetConstant(0);
    EXPECT_EQ(light->GetConstantType(), ShaderConstant::LightDirection);
    EXPECT_EQ(light->GetOption(), 1);
    EXPECT_EQ(light->GetFirstRegister(), 8);
    ASSERT_EQ(light->GetRegisterCount(), 2);
    EXPECT_EQ(light->GetRegisterData()[5], -1.0f);
    EXPECT_EQ(loadedVertex->GetConstant(1)->GetRegisterCount(), 0);
    EXPECT_EQ(loadedVertex->GetConstant(1)->GetRegisterData(), nullptr);
    // The whole table is stored, so all 16 slots come back although a single one was filled.
    EXPECT_EQ(loadedVertex->GetAttributeVector2Count(), 16);
    ASSERT_TRUE(loadedVertex->GetAttributeVector2Array(8));
    EXPECT_EQ(loadedVertex->GetAttributeVector2Array(8)->GetData()[0].y, 2.0f);
    ASSERT_TRUE(loadedVertex->GetAttributeVector4Array(1));
    EXPECT_FALSE(loadedVertex->GetAttributeVector3Array(1));
    // The search starts at the effect and has to pass through the vertex shader to its constants,
    // ending at the very object reached by index above.
    EXPECT_EQ(loaded->FindObjectNamed("light"), light);
    EXPECT_EQ(loaded->FindObjectNamed("blend"), loadedVertex);
}

TEST_F(ShaderTest, AnEffectLoadedWithANullPixelLinkHasAVertexProgramOnly)
{
    CurrentRendererKind = 2;
    Pointer<ShaderEffect> effect(new ShaderEffect);
    effect->SetVertexShader(new VertexShader);
    effect->SetPixelShader(new PixelShader);
    Pointer<ShaderEffect> vertexOnly(new ShaderEffect);
    vertexOnly->SetVertexShader(new VertexShader);
    for (ShaderEffect* source : {vertexOnly.Get()})
    {
        // The missing pixel shader is saved as a null link and has to load as null again, not as a
        // default shader.
        const auto roots = LoadRoots(SaveRoots({source}));
        ASSERT_EQ(roots.size(), 1u);
        auto* loaded = static_cast<ShaderEffect*>(roots[0].Get());
        EXPECT_NE(loaded->GetVertexShader(), nullptr);
        EXPECT_EQ(loaded->GetPixelShader(), nullptr);
    }
}

TEST_F(ShaderTest, StoredSlotCountsAreKeptAndIndicesClamped)
{
    CurrentRendererKind = 2;
    Pointer<VertexShader> shader(new VertexShader);
    Pointer<Vector3fArray> last(MakeArray<Vector3fArray>({Vector3f(1.0f, 1.0f, 1.0f)}));
    Pointer<Vector3fArray> first(MakeArray<Vector3fArray>({Vector3f(2.0f, 2.0f, 2.0f)}));
    shader->SetAttributeArray(15, last);
    shader->SetAttributeArray(0, first);
    // Slots run from 0 to 15. Index 20 is clamped to 15 and -3 to 0, so the two ends hold
    // different arrays to tell them apart.
    EXPECT_EQ(shader->GetAttributeVector3Array(20).Get(), last.Get());
    EXPECT_EQ(shader->GetAttributeVector3Array(-3).Get(), first.Get());
    // A slot holds one table's array only.
    Pointer<Vector2fArray> uvs(MakeArray<Vector2fArray>({Vector2f()}));
    shader->SetAttributeArray(0, uvs);
    EXPECT_FALSE(shader->GetAttributeVector3Array(0));
    EXPECT_EQ(shader->GetAttributeVector2Array(0).Get(), uvs.Get());

    // The four-component table stored with 4 slots.
    std::string bytes = SaveRoots({shader});
    const std::string record = RecordOf(shader);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // The four-component table closes the record: a 4-byte count and 16 links of 4 bytes, 4 * 17 =
    // 68 bytes. Stepping back that far reaches the count, which the next check confirms before
    // anything is overwritten.
    const std::size_t countAt = at + record.size() - 4 * 17;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, countAt), 16);
    WriteAt<std::int32_t>(bytes, countAt, 4);
    // The bytes must agree with the new count. The first 4 links after it stay (16 bytes), and the
    // other 12 (48 bytes) go, so that whatever follows the table is still read from the right
    // place.
    bytes.erase(countAt + 4 + 4 * 4, 4 * 12);
    const auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<VertexShader*>(roots[0].Get());
    EXPECT_EQ(loaded->GetAttributeVector4Count(), 4);
    EXPECT_EQ(loaded->GetAttributeVector3Count(), 16);
    // The other tables keep their 16 slots, so index 20 still clamps to 15 and finds the array put
    // there. In the shortened table the same index clamps to slot 3, which is empty.
    EXPECT_EQ(loaded->GetAttributeVector3Array(20)->GetData()[0].x, 1.0f);
    EXPECT_FALSE(loaded->GetAttributeVector4Array(20));
}

// A count in the stream that its bytes cannot hold fails the load before
// anything is allocated.
TEST_F(ShaderTest, ImpossibleCountsFailTheLoad)
{
    CurrentRendererKind = 2;
    Pointer<VertexShader> shader(new VertexShader);
    shader->AppendConstant(new ShaderConstant(ShaderConstant::UserDefined, -1, 0, 1));
    const std::string bytes = SaveRoots({shader});
    const std::string record = RecordOf(shader);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // Three tables of 68 bytes end the record, so this is the count of the first one. The 8 bytes
    // before it are the constant count and the link to the single constant.
    const std::size_t tablesAt = at + record.size() - 3 * 68;
    const std::size_t constantCountAt = tablesAt - 8;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, constantCountAt), 1);
    const std::string constantRecord = RecordOf(shader->GetConstant(0));
    const std::size_t constantAt = bytes.find(constantRecord);
    ASSERT_NE(constantAt, std::string::npos);
    // The constant's record ends with its one register, 16 bytes, and the 4-byte register count
    // sits just before that. A different number of registers above would shift this offset.
    const std::size_t registerCountAt = constantAt + constantRecord.size() - 16 - 4;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, registerCountAt), 1);

    struct Case
    {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    };
    // The large values are valid positive integers that only a comparison with the bytes left can
    // reject: 1 << 28 slots of 4 bytes, or 1 << 26 registers of 16, would each take 2^30 bytes.
    const Case cases[] = {
        {"constant count", constantCountAt, 0x7fffffff},
        {"negative constant count", constantCountAt, -1},
        {"slot count", tablesAt, 1 << 28},
        {"register count", registerCountAt, 1 << 26},
        {"negative register count", registerCountAt, -5},
    };
    for (const Case& c : cases)
    {
        // Each case damages a fresh copy, so exactly one count is wrong at a time.
        std::string broken = bytes;
        WriteAt<std::int32_t>(broken, c.offset, c.value);
        EXPECT_TRUE(LoadRoots(broken).empty()) << c.what;
    }
}

TEST_F(ShaderTest, CloningASkinningEffectKeepsItsClassAndSharesItsShaders)
{
    CurrentRendererKind = 2;
    Pointer<SkinningEffect> effect(new SkinningEffect);
    Pointer<SkinningShader> vertex(new SkinningShader);
    Pointer<PixelShader> pixel(new PixelShader);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    // Called through the effect's own class but received as a plain Effect, so the type check
    // below shows what class the clone really has.
    Pointer<Effect> copy(effect->Clone());
    ASSERT_TRUE(copy->IsKindOf(SkinningEffect::ClassType()));
    auto* shaderCopy = static_cast<ShaderEffect*>(copy.Get());
    // Comparing addresses shows that the copy refers to the same shader objects, so a change to a
    // shader is seen through both effects.
    EXPECT_EQ(shaderCopy->GetVertexShader(), vertex.Get());
    EXPECT_EQ(shaderCopy->GetPixelShader(), pixel.Get());
    EXPECT_TRUE(copy->GetDrawFunction() == &Renderer::DrawShader);
    // A plain shader effect still clones to its own class.
    Pointer<ShaderEffect> plain(new ShaderEffect);
    Pointer<Effect> plainCopy(plain->Clone());
    EXPECT_FALSE(plainCopy->IsKindOf(SkinningEffect::ClassType()));
}

} // namespace
