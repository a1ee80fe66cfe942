/*
 * Answers the graphics check from the current OpenGL context and from a renderer that it uses but
 * does not delete. The GL queries go straight to the context, so they mean something only once
 * IsReady has returned true.
 */
#include "engine/platform/system/OpenGLDeviceProbe.h"

#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"

#include <GL/gl.h>

namespace Fm3
{

bool OpenGLDeviceProbe::IsReady()
{
    return renderer && renderer->IsDeviceReady() != 0;
}

int OpenGLDeviceProbe::GetInteger(unsigned int name)
{
    // A query the GL refuses writes nothing, so an unknown name gives 0; the error it raised is
    // taken off again below.
    GLint value = 0;
    glGetIntegerv(name, &value);
    glGetError();
    return value;
}

bool OpenGLDeviceProbe::HasMultitexture()
{
    return Gl::glActiveTextureARB && Gl::glClientActiveTextureARB;
}

unsigned int OpenGLDeviceProbe::TryTexture(int format, int width, int height)
{
    // An error left by an earlier call must not count against this size.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // The proxy target has the arguments checked without storing an image, hence the null pixels.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, format, width, height, 0, static_cast<GLenum>(format), GL_UNSIGNED_BYTE,
                 nullptr);
    return glGetError();
}

int OpenGLDeviceProbe::GetCapabilityLevel()
{
    return renderer ? renderer->GetCapabilityLevel() : 0;
}

int OpenGLDeviceProbe::GetMajorVersion()
{
    return OpenGLRenderer::GetMajorVersion();
}

int OpenGLDeviceProbe::GetMinorVersion()
{
    return OpenGLRenderer::GetMinorVersion();
}

std::string OpenGLDeviceProbe::GetExtensions()
{
    const char* extensions = renderer ? renderer->GetExtensionString() : nullptr;
    return extensions ? extensions : "";
}

} // namespace Fm3
