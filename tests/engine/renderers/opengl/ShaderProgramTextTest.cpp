// The hand-written vertex programs of the OpenGL kind, compiled by Mesa's ARB
// vertex programs. Mesa offers no NV_vertex_program3, so the option line is
// left out here.
#include "engine/effects/skinning/SkinningShader.h"
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/VertexBlendingShader.h"

#include "compat/gl/EglContext.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class ShaderProgramTextOnMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        context = EglContext::Create(GlTarget::Pbuffer, 16, 16, {}, error);
        ASSERT_TRUE(context) << error;
        LoadGlExtensions();
        ASSERT_TRUE(Gl::glGenProgramsARB && Gl::glBindProgramARB && Gl::glProgramStringARB &&
                    Gl::glGetProgramivARB && Gl::glDeleteProgramsARB);
        kindBefore = CurrentRendererKind;
        CurrentRendererKind = 0;
    }
    void TearDown() override { CurrentRendererKind = kindBefore; }

    // The shader's text without its option line.
    static std::string PlainText(const Shader& shader)
    {
        std::string text = shader.GetProgramText() ? shader.GetProgramText() : "";
        const std::string option = "OPTION NV_vertex_program3;\n";
        const std::size_t at = text.find(option);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.erase(at, option.size());
        return text;
    }

    // Compiles the text and checks that the driver took it within its
    // native limits; the instructions it counted.
    static int Compile(const std::string& text)
    {
        GLuint program = 0;
        Gl::glGenProgramsARB(1, &program);
        Gl::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
        while (glGetError() != GL_NO_ERROR)
        {
        }
        Gl::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                               static_cast<GLsizei>(text.size()), text.data());
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const char* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        EXPECT_EQ(position, -1) << (message ? message : "") << " at: "
                                << text.substr(position > 0 ? static_cast<std::size_t>(position) : 0, 40);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint native = 0;
        Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
        EXPECT_EQ(native, 1);
        GLint instructions = 0;
        Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &instructions);
        Gl::glDeleteProgramsARB(1, &program);
        return instructions;
    }

    std::unique_ptr<EglContext> context;
    std::int32_t kindBefore = 3;
};

} // namespace

TEST_F(ShaderProgramTextOnMesa, VertexBlendingProgramCompiles)
{
    VertexBlendingShader shader;
    EXPECT_GT(Compile(PlainText(shader)), 0);
}

// The skinning text reads four address components, which only the option
// gives; with every influence read through the first component the rest of
// the text is plain ARB and must compile within the stated instructions.
TEST_F(ShaderProgramTextOnMesa, SkinningProgramCompilesWithinItsInstructions)
{
    SkinningShader shader;
    std::string text = PlainText(shader);
    ReplaceAll(text, "ARL A0, R0;", "ARL A0.x, R0.x;");
    for (const char* component : {"A0.y", "A0.z", "A0.w"})
        ReplaceAll(text, component, "A0.x");
    const int instructions = Compile(text);
    EXPECT_GT(instructions, 0);
    EXPECT_LE(instructions, shader.GetInstructionCount());
}
