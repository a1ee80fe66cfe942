/*
 * Stands in for three OpenGL functions so that calls to them are noted in one shared record before
 * they go on to the driver. Each wrapper looks up the next definition of its own name once, keeps
 * it in a static, and passes its arguments on unchanged.
 */
#include "GlCallRecorder.h"

#include <dlfcn.h>

namespace FmTest
{

// Built on the first call, so a wrapper can use it however early it runs.
GlCalls& RecordedGlCalls()
{
    static GlCalls calls;
    return calls;
}

} // namespace FmTest

namespace
{

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void APIENTRY glTexParameterfv(GLenum target, GLenum name, const GLfloat* values)
{
    using Function = void(APIENTRY*)(GLenum, GLenum, const GLfloat*);
    static const Function next = Next<Function>("glTexParameterfv");
    if (name == GL_TEXTURE_BORDER_COLOR)
        ++FmTest::RecordedGlCalls().borderColours;
    next(target, name, values);
}

void APIENTRY glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    using Function = void(APIENTRY*)(GLint, GLenum, GLsizei, const void*);
    static const Function next = Next<Function>("glTexCoordPointer");
    // The call carries no unit number, so the client-active unit is read back before forwarding.
    GLint unit = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
    FmTest::RecordedGlCalls().texCoordUnits.push_back(static_cast<GLenum>(unit));
    next(size, type, stride, pointer);
}

void APIENTRY glEnableClientState(GLenum array)
{
    using Function = void(APIENTRY*)(GLenum);
    static const Function next = Next<Function>("glEnableClientState");
    FmTest::RecordedGlCalls().enabledArrays.push_back(array);
    next(array);
}

} // extern "C"
