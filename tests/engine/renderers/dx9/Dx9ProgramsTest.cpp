// Vertex and pixel programs of the Direct3D 9 renderer on the recording
// device: made once and found through their binding, constants refreshed
// from their sources before their registers are set, released on request,
// and a text that does not assemble bound to nothing and tried once.

#include "Dx9TestSupport.h"

#include "../opengl/EffectPassScene.h"

#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexShader.h"

#include <gtest/gtest.h>

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// Each dp4 takes one output coordinate from one register, so c0 to c3 must hold the four rows of
// the matrix. The colour is read from c5, outside the matrix block.
const char* const VertexText = "vs_1_1\n"
                               "dcl_position v0\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mov oD0, c5\n";
const char* const PixelText = "ps_2_0\n"
                              "dcl v0\n"
                              "mul r0, v0, c0\n"
                              "mov oC0, r0\n";

// The class data is set while the global renderer kind is 1, the index of the one table entry that
// carries a text. The old kind is put back before returning, because the variable is global and
// outlives the test. A null text is accepted and gives a program without source.
template <typename Program>
Pointer<Program> MakeProgram(const char* text)
{
    Pointer<Program> program(new Program);
    const int kindBefore = CurrentRendererKind;
    CurrentRendererKind = 1;
    program->SetNeedsFor(text);
    CurrentRendererKind = kindBefore;
    return program;
}

// Deriving from the program class lets the test fill in class data by hand. The explicit this-> is
// needed because Base is a template parameter, and a plain call would not be looked up in it.
template <typename Base>
class Dx9Program : public Base
{
public:
    void SetNeedsFor(const char* text)
    {
        // Only entry 1 is filled. The text pointer goes in as it is, so callers pass string
        // literals, which outlive the program.
        const Shader::ClassData table[3] = {{}, {8, 96, 128, 0, 0, 12, text}, {}};
        this->SetClassData(table);
    }
};

using VertexProgram = Dx9Program<VertexShader>;
using PixelProgram = Dx9Program<PixelShader>;

// Compares addresses, so an equal text in another program object does not count as a match.
bool Holds(Array<Shader*>& list, Shader* program)
{
    for (int i = 0; i < list.GetQuantity(); ++i)
    {
        if (list[i] == program)
            return true;
    }
    return false;
}

// Gives each test a ready renderer with a current geometry, since programs are enabled here
// directly and not through a geometry's draw.
class Dx9Programs : public Dx9Test
{
protected:
    void SetUp() override
    {
        Dx9Test::SetUp();
        ::SceneTesting::InstallSceneFactories();
        renderer = Make(Settings(false));
        // A fatal failure in SetUp skips the test body, so the tests can use the renderer without
        // checking it.
        ASSERT_TRUE(renderer->IsDeviceReady());
        owner = FmTest::MakeFloor("floor", 0.0f, -1.0f, 1.0f, -1.0f, 1.0f);
        // The binding of a program records the geometry that is current when the program is made,
        // so one has to be set before the first enable.
        renderer->MakeCurrent(owner);
    }
    void TearDown() override
    {
        // The renderer goes before the base fixture is torn down, in the reverse of the order in
        // SetUp. A test may already have reset it; a second reset does nothing.
        renderer.reset();
        Dx9Test::TearDown();
    }

    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
    Pointer<TriMesh> owner;
};

} // namespace

// Three rounds of enabling and disabling must give one creation and three bindings per program:
// disabling unbinds the shader but keeps it for the next round.
TEST_F(Dx9Programs, AProgramIsMadeOnFirstUseAndFoundThroughItsBindingAfterwards)
{
    Pointer<VertexProgram> vertex = MakeProgram<VertexProgram>(VertexText);
    Pointer<PixelProgram> pixel = MakeProgram<PixelProgram>(PixelText);
    // Confirms that the text came through the class data table before anything depends on it.
    ASSERT_STREQ(vertex->GetProgramText(), VertexText);

    for (int draw = 0; draw < 3; ++draw)
    {
        renderer->EnableVertexProgram(vertex);
        renderer->EnablePixelProgram(pixel);
        EXPECT_NE(Device().VertexShader(), nullptr);
        EXPECT_NE(Device().PixelShader(), nullptr);
        renderer->DisableVertexProgram(vertex);
        renderer->DisablePixelProgram(pixel);
        EXPECT_EQ(Device().VertexShader(), nullptr);
        EXPECT_EQ(Device().PixelShader(), nullptr);
    }
    EXPECT_EQ(recording->Count("CreateVertexShader"), 1);
    EXPECT_EQ(recording->Count("CreatePixelShader"), 1);
    // The word "shader" in the pattern leaves out the calls that bind none, so the three disables
    // are not counted.
    EXPECT_EQ(recording->Count("SetVertexShader shader"), 3);
    EXPECT_EQ(recording->Count("SetPixelShader shader"), 3);

    // The binding names the device shader, made for the current geometry.
    RendererBinding* binding = vertex->GetRendererBindings().Find(renderer.get());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->GetOwner(), owner.Get());
    // The loop left nothing bound, so the program is enabled once more to have a device shader to
    // compare with the one behind the identifier.
    renderer->EnableVertexProgram(vertex);
    EXPECT_EQ(Dx9ObjectOf<IDirect3DVertexShader9>(binding->GetIdentifier()), Device().VertexShader());
    // One entry per program, however often each was enabled.
    EXPECT_EQ(renderer->GetLoadedPrograms().GetQuantity(), 2);
    EXPECT_TRUE(Holds(renderer->GetLoadedPrograms(), vertex));
    EXPECT_TRUE(Holds(renderer->GetLoadedPrograms(), pixel));
}

// Five constants share one program. Those with a source in the renderer are spoiled before each
// frame and must come back right, while the two filled by the test must reach the device
// unchanged.
TEST_F(Dx9Programs, EveryStateConstantIsRefreshedBeforeItsRegistersAreSet)
{
    Pointer<Camera> camera(FmTest::MakeCamera(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                              Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f), 0.5f,
                                              1.0f, 100.0f));
    // The camera position is the source of two constants below; (1, 2, 3) is expected in the
    // registers as (1, 2, 3, 1).
    ASSERT_TRUE(renderer->SetCamera(camera));

    Pointer<VertexProgram> vertex = MakeProgram<VertexProgram>(VertexText);
    // The model-view-projection matrix, a number, the camera twice and a
    // block the game fills.
    Pointer<ShaderConstant> matrix(new ShaderConstant(ShaderConstant::ModelViewProjectionMatrix, 0, 0, 4));
    // The last two arguments are the first register and the number of registers: the matrix fills
    // 0 to 3, and the others take 4, 5, 6 and 7 without overlap.
    Pointer<ShaderConstant> number(new ShaderConstant(ShaderConstant::NumericalConstant, 0, 4, 1));
    Pointer<ShaderConstant> eye(new ShaderConstant(ShaderConstant::CameraPosition, 0, 5, 1));
    Pointer<ShaderConstant> eyeAgain(new ShaderConstant(ShaderConstant::CameraPosition, 0, 6, 1));
    Pointer<ShaderConstant> user(new ShaderConstant(ShaderConstant::UserDefined, 0, 7, 1));
    for (ShaderConstant* c : {matrix.Get(), number.Get(), eye.Get(), eyeAgain.Get(), user.Get()})
        vertex->AppendConstant(c);
    number->SetRegisterData(0, 0.5f, 0.25f, 2.0f, 4.0f);
    user->SetRegisterData(0, 7.0f, 8.0f, 9.0f, 10.0f);

    float expectedMatrix[16] = {};
    // Asked of the renderer itself with the same camera and current geometry, so the test checks
    // that the value arrives and not how the matrix is computed.
    renderer->GetModelViewProjectionMatrixConstant(0, expectedMatrix);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        // Stale values: the sources must overwrite them.
        for (ShaderConstant* c : {matrix.Get(), eye.Get(), eyeAgain.Get()})
        {
            for (int r = 0; r < c->GetRegisterCount(); ++r)
                c->SetRegisterData(r, 99.0f, 99.0f, 99.0f, 99.0f);
        }
        const int before = recording->Count("SetVertexShaderConstantF");
        renderer->EnableVertexProgram(vertex);
        // One call for each constant, not for each register: the four matrix registers go in a
        // single call.
        EXPECT_EQ(recording->Count("SetVertexShaderConstantF") - before, 5);

        for (int r = 0; r < 4; ++r)
        {
            const std::array<float, 4> reg = Device().VertexConstant(static_cast<UINT>(r));
            // Register r holds elements 4r to 4r + 3, so component 1 of register 2 is element 9.
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(reg[static_cast<std::size_t>(k)], expectedMatrix[4 * r + k]) << r << "," << k;
        }
        EXPECT_EQ(Device().VertexConstant(4), (std::array<float, 4>{0.5f, 0.25f, 2.0f, 4.0f}));
        EXPECT_EQ(Device().VertexConstant(5), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
        EXPECT_EQ(Device().VertexConstant(6), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}))
            << "the second constant of the same source is refreshed too";
        EXPECT_EQ(Device().VertexConstant(7), (std::array<float, 4>{7.0f, 8.0f, 9.0f, 10.0f}));
        // The refresh writes into the constant's own data, from which the registers are then set,
        // so the stale 99 is gone there too.
        EXPECT_FLOAT_EQ(eyeAgain->GetRegisterData()[0], 1.0f);
    }
    int first = recording->Find("SetVertexShader shader");
    ASSERT_GE(first, 0);
    // Find gives a negative index when nothing matches, so this also fails if the matrix was never
    // sent after the shader.
    EXPECT_GT(recording->Find("SetVertexShaderConstantF 0 4", first), first) << "the shader is set first";
    EXPECT_GE(recording->Find("SetVertexShaderConstantF 6 1", first), 0);

    Pointer<PixelProgram> pixel = MakeProgram<PixelProgram>(PixelText);
    Pointer<ShaderConstant> tint(new ShaderConstant(ShaderConstant::CameraPosition, 0, 0, 1));
    pixel->AppendConstant(tint);
    renderer->EnablePixelProgram(pixel);
    // Pixel constants have registers of their own: c0 here is the camera position, while the
    // vertex c0 still belongs to the matrix.
    EXPECT_EQ(Device().PixelConstant(0), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
    renderer->EndScene();
}

// Follows one program through release, remaking and the end of the renderer, with a second program
// beside it that the release must not touch.
TEST_F(Dx9Programs, ReleaseDropsTheBindingReleasesTheShaderAndLeavesTheList)
{
    Pointer<VertexProgram> vertex = MakeProgram<VertexProgram>(VertexText);
    Pointer<PixelProgram> pixel = MakeProgram<PixelProgram>(PixelText);
    renderer->EnableVertexProgram(vertex);
    renderer->EnablePixelProgram(pixel);
    renderer->DisableVertexProgram(vertex);
    renderer->DisablePixelProgram(pixel);

    auto* shader = Dx9ObjectOf<IDirect3DVertexShader9>(vertex->GetRendererBindings().Find(renderer.get())->GetIdentifier());
    // The extra reference keeps the shader alive past the release, so that its count can still be
    // read.
    shader->AddRef();
    // One reference is the renderer's and one is the test's; the device holds none, since the
    // program was disabled.
    ASSERT_EQ(shader->GetReferenceCount(), 2u);
    renderer->ReleaseProgram(vertex);
    EXPECT_EQ(shader->GetReferenceCount(), 1u) << "the renderer's reference is gone";
    // This gives up the last reference, so the pointer must not be used from here on.
    shader->Release();
    EXPECT_EQ(vertex->GetRendererBindings().Find(renderer.get()), nullptr);
    EXPECT_FALSE(Holds(renderer->GetLoadedPrograms(), vertex));
    EXPECT_TRUE(Holds(renderer->GetLoadedPrograms(), pixel));

    // Used again, it is made again.
    renderer->EnableVertexProgram(vertex);
    EXPECT_EQ(recording->Count("CreateVertexShader"), 2);

    // A program that goes away takes itself off the list; one that outlives
    // the renderer no longer names it.
    pixel = nullptr;
    // The test held the only reference to the pixel program, so clearing it destroys the program
    // and the list shrinks from two to one.
    EXPECT_EQ(renderer->GetLoadedPrograms().GetQuantity(), 1);
    renderer.reset();
    EXPECT_EQ(vertex->GetRendererBindings().GetQuantity(), 0);
}

TEST_F(Dx9Programs, ATextThatDoesNotAssembleBindsNothingAndIsTriedOnce)
{
    // The first text fails in the assembler, the second case has no text at all; both must end the
    // same way.
    const char* const texts[] = {"vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n", nullptr};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text ? text : "no text");
        // The log keeps the lines of the first case, so the second is measured against a count
        // taken before it.
        const int logged = LoggedCount("program not created");
        Pointer<VertexProgram> vertex = MakeProgram<VertexProgram>(text);
        vertex->AppendConstant(new ShaderConstant(ShaderConstant::CameraPosition, 0, 0, 1));
        // Four enables but one log line: the failure is remembered and the text is not tried
        // again.
        for (int draw = 0; draw < 4; ++draw)
            renderer->EnableVertexProgram(vertex);
        EXPECT_EQ(LoggedCount("program not created"), logged + 1);
        EXPECT_EQ(recording->Count("CreateVertexShader"), 0);
        EXPECT_EQ(recording->Count("SetVertexShader shader"), 0);
        EXPECT_EQ(recording->Count("SetVertexShaderConstantF"), 0);
        EXPECT_EQ(vertex->GetRendererBindings().Find(renderer.get()), nullptr);
        EXPECT_FALSE(Holds(renderer->GetLoadedPrograms(), vertex));
    }
    EXPECT_TRUE(Logged("vertex program not created: line 3: unknown instruction 'm4x4'"));

    // A good program beside it still runs.
    Pointer<PixelProgram> pixel = MakeProgram<PixelProgram>(PixelText);
    renderer->EnablePixelProgram(pixel);
    EXPECT_EQ(recording->Count("SetPixelShader shader"), 1);
}
