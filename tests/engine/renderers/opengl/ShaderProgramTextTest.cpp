// The hand-written vertex-blending program of the OpenGL kind, compiled by
// Mesa's ARB vertex programs. Mesa offers no NV_vertex_program3, so its
// option line is left out here; the rest is plain ARB syntax.
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/VertexBlendingShader.h"

#include "compat/gl/EglContext.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

TEST(ShaderProgramTextOnMesa, VertexBlendingProgramCompilesWithinItsNeeds)
{
    std::string error;
    std::unique_ptr<EglContext> context = EglContext::Create(GlTarget::Pbuffer, 16, 16, {}, error);
    ASSERT_TRUE(context) << error;
    LoadGlExtensions();
    ASSERT_TRUE(Gl::glGenProgramsARB && Gl::glBindProgramARB && Gl::glProgramStringARB &&
                Gl::glGetProgramivARB);

    const std::int32_t kindBefore = CurrentRendererKind;
    CurrentRendererKind = 0;
    VertexBlendingShader shader;
    CurrentRendererKind = kindBefore;
    ASSERT_NE(shader.GetProgramText(), nullptr);
    std::string text = shader.GetProgramText();
    const std::string option = "OPTION NV_vertex_program3;\n";
    const std::size_t at = text.find(option);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, option.size());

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
    EXPECT_EQ(position, -1) << (message ? message : "")
                            << " at: " << text.substr(position > 0 ? position : 0, 40);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint native = 0;
    Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    EXPECT_EQ(native, 1);
    GLint parameters = 0;
    Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_PARAMETERS_ARB, &parameters);
    EXPECT_GT(parameters, 0);
    Gl::glDeleteProgramsARB(1, &program);
}
