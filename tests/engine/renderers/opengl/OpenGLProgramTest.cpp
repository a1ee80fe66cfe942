// The OpenGL renderer's assembly programs on Mesa, headless: compiled once
// and found again, constants as local parameters, generic attributes, and a
// program that does not compile.

#include "TestGlRenderer.h"
#include "TestPrograms.h"

#include "RenderHarness.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/shader/ShaderConstant.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Fm3;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;
using FmTest::TestVertexProgram;

namespace
{

// Runs vertex programs through the renderer on a real pbuffer context and checks the outcome by
// querying OpenGL itself. The fixture creates the surface, loads the entry points and builds the
// renderer, then swaps the local parameter entry point for a recorder. The recorder notes the
// register and forwards to the driver, so a test can check both which registers were written and
// what they now hold. The register list and the saved entry point are globals shared by the tests,
// so the fixture clears the one and puts the other back around each test.
constexpr const char* PassThrough = "!!ARBvp1.0\n"
                                    "PARAM c[4] = { program.local[0..3] };\n"
                                    "MOV result.position, vertex.position;\n"
                                    "MOV result.color, c[1];\n"
                                    "END\n";

// The registers written through glProgramLocalParameter4fvARB, in order.
std::vector<GLuint> writtenRegisters;
// The driver's own entry point, kept while the recorder sits in its place. It keeps its value
// between tests, so null means only that no SetUp has reached the swap yet.
GlProc realLocalParameter = nullptr;

// Must match the real entry point in signature and calling convention, because callers reach it
// through that slot. It forwards so that the value still lands in the bound program and can be
// read back.
void APIENTRY RecordLocalParameter(GLenum target, GLuint index, const GLfloat* values)
{
    writtenRegisters.push_back(index);
    // GlProc carries no parameter types, so the pointer is cast back to its true signature before
    // the call.
    reinterpret_cast<void(APIENTRY*)(GLenum, GLuint, const GLfloat*)>(realLocalParameter)(target, index, values);
}

// Asks about the program currently bound to the target. A query that writes nothing yields 0,
// which is also the answer for no bound program.
GLint ProgramInteger(GLenum target, GLenum name)
{
    GLint value = 0;
    Gl::glGetProgramivARB(target, name, &value);
    return value;
}

// SetUp works in the order context, entry points, renderer, swap. TearDown undoes it backwards and
// also runs after an assertion has stopped SetUp halfway.
class OpenGLProgramsOnMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = TestSurface::Create(GlTarget::Pbuffer, 16, 16);
        ASSERT_TRUE(surface);
        // Needs the surface first, since extension queries require a current context.
        LoadGlExtensions();
        // Stops here when an entry point is absent, before a test could call through a null
        // address.
        ASSERT_TRUE(Gl::glGenProgramsARB && Gl::glProgramLocalParameter4fvARB && Gl::glVertexAttribPointerARB);
        renderer = std::make_unique<TestGlRenderer>(16, 16);
        renderer->InitializeState();
        realLocalParameter = Gl::glProgramLocalParameter4fvARB.address;
        Gl::glProgramLocalParameter4fvARB.address = reinterpret_cast<GlProc>(&RecordLocalParameter);
        // The list is global, so without this a test would also see the registers written by the
        // one before it.
        writtenRegisters.clear();
    }

    void TearDown() override
    {
        // The address table is global too; a recorder left in it would stay in use after this
        // fixture is gone.
        if (realLocalParameter)
            Gl::glProgramLocalParameter4fvARB.address = realLocalParameter;
        // The renderer goes first, so that its context still exists while it is destroyed.
        renderer.reset();
        surface.reset();
    }

    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
};

} // namespace

TEST_F(OpenGLProgramsOnMesa, CompiledOnceAndFoundAgainThroughTheBinding)
{
    Pointer<TestVertexProgram> program(new TestVertexProgram);
    // The arguments are the profile, the instruction count, the local parameter count and the
    // source. The source declares four local parameters, hence the second 4.
    program->SetNeeds(0, 4, 4, PassThrough);

    renderer->EnableVertexProgram(program);
    GLuint name = 0;
    ASSERT_TRUE(program->GetRendererBindings().GetResourceId(renderer.get(), 4, &name));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(ProgramInteger(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), static_cast<GLint>(name));
    renderer->DisableVertexProgram(program);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    // Unbinds without telling the renderer. Otherwise the second enable could pass on a binding
    // left over from the first.
    Gl::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);

    renderer->EnableVertexProgram(program);
    // Still one binding after two enables: the second use found the first resource and added none.
    EXPECT_EQ(program->GetRendererBindings().GetQuantity(), 1);
    EXPECT_EQ(ProgramInteger(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), static_cast<GLint>(name));
    EXPECT_EQ(renderer->GetLoadedPrograms().GetQuantity(), 1);
    renderer->DisableVertexProgram(program);

    renderer->ReleaseProgram(program);
    EXPECT_EQ(program->GetRendererBindings().GetQuantity(), 0);
    // Shows that the OpenGL object itself was deleted, not just the engine's record of it.
    EXPECT_FALSE(Gl::glIsProgramARB(name));
    EXPECT_EQ(renderer->GetLoadedPrograms().GetQuantity(), 1) << "the program stays in the list";
}

TEST_F(OpenGLProgramsOnMesa, ConstantsByKind)
{
    Pointer<TestVertexProgram> program(new TestVertexProgram);
    program->SetNeeds(0, 4, 8, PassThrough);
    Pointer<ShaderConstant> numerical(new ShaderConstant(ShaderConstant::NumericalConstant, 0, 0, 1));
    // The last two arguments are the first register and the register count, so 4 and 3 cover
    // registers 4, 5 and 6. The numerical constant above covers register 0 alone.
    Pointer<ShaderConstant> user(new ShaderConstant(ShaderConstant::UserDefined, 0, 4, 3));
    for (int r = 0; r < 3; ++r)
        user->SetRegisterData(r, 1.0f + r, 2.0f, 3.0f, 4.0f);
    program->AppendConstant(numerical);
    program->AppendConstant(user);

    renderer->EnableVertexProgram(program);
    // Comparing the whole list also catches repeated writes and a changed order.
    EXPECT_EQ(writtenRegisters, (std::vector<GLuint>{4, 5, 6})) << "no register of the numerical constant";
    for (int r = 0; r < 3; ++r)
    {
        GLfloat values[4] = {};
        // Local parameters belong to the bound program, so this must come before the program is
        // disabled and released. Register 5, for example, holds 2, 2, 3, 4.
        Gl::glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(4 + r), values);
        EXPECT_EQ(values[0], 1.0f + r);
        EXPECT_EQ(values[3], 4.0f);
    }
    renderer->DisableVertexProgram(program);
    renderer->ReleaseProgram(program);
}

TEST_F(OpenGLProgramsOnMesa, StateConstantIsFilledByItsRoutine)
{
    Pointer<TestVertexProgram> program(new TestVertexProgram);
    program->SetNeeds(0, 4, 8, PassThrough);
    Pointer<ShaderConstant> projection(new ShaderConstant(ShaderConstant::ProjectionMatrix, 0, 0, 4));
    program->AppendConstant(projection);
    // The matrix is set before the enable, which is when the constant is filled. A pure scale is
    // diagonal and so reads the same by rows or by columns: register 1 is 0, 3, 0, 0 either way.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 3.0f, 4.0f);
    glMatrixMode(GL_MODELVIEW);

    renderer->EnableVertexProgram(program);
    EXPECT_EQ(writtenRegisters, (std::vector<GLuint>{0, 1, 2, 3}));
    GLfloat row[4] = {};
    Gl::glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, 1, row);
    EXPECT_EQ(row[1], 3.0f);
    renderer->DisableVertexProgram(program);
    renderer->ReleaseProgram(program);
}

TEST_F(OpenGLProgramsOnMesa, EngineAttributeOneIsOpenGLAttributeSix)
{
    Pointer<TestVertexProgram> program(new TestVertexProgram);
    // The vectors are left unset, as nothing is drawn and only the array state is queried.
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(4 * sizeof(Vector3f)));
    program->SetAttributeArray(1, new Vector3fArray(4, block, 1));
    EXPECT_EQ(OpenGLRenderer::VertexAttributeIndex(1), 6);
    EXPECT_EQ(OpenGLRenderer::VertexAttributeIndex(4), 7);

    auto attribute = [](GLuint index, GLenum name) {
        GLint value = 0;
        Gl::glGetVertexAttribivARB(index, name, &value);
        return value;
    };
    renderer->EnableVertexAttributes(program);
    EXPECT_EQ(attribute(6, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB), 1);
    EXPECT_EQ(attribute(6, GL_VERTEX_ATTRIB_ARRAY_SIZE_ARB), 3);
    // Attribute 1 staying off shows that the engine's index is translated and not also used as it
    // is.
    EXPECT_EQ(attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB), 0);
    renderer->DisableVertexAttributes(program);
    EXPECT_EQ(attribute(6, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLProgramsOnMesa, ProgramThatFailsToCompileIsStillBound)
{
    Pointer<TestVertexProgram> program(new TestVertexProgram);
    // The header is valid, so it is the second line that the driver rejects.
    program->SetNeeds(0, 4, 4, "!!ARBvp1.0\nNOT AN INSTRUCTION;\nEND\n");
    renderer->EnableVertexProgram(program);
    GLuint name = 0;
    ASSERT_TRUE(program->GetRendererBindings().GetResourceId(renderer.get(), 4, &name));
    EXPECT_EQ(ProgramInteger(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), static_cast<GLint>(name));
    // A rejected program string raises an OpenGL error. The renderer has to consume it, or the
    // next caller of glGetError would take it for its own.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the error is not left behind";

    // Cleared by hand so that the next query proves a fresh bind.
    Gl::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    renderer->EnableVertexProgram(program);
    EXPECT_EQ(ProgramInteger(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), static_cast<GLint>(name))
        << "bound again on a later use";
    EXPECT_EQ(program->GetRendererBindings().GetQuantity(), 1);
    renderer->DisableVertexProgram(program);
    renderer->ReleaseProgram(program);
}
