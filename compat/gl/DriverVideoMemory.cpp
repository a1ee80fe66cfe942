/*
 * Asks the driver for the size of the video memory, first through GLX, which needs no context,
 * then through a temporary 1 x 1 pbuffer context. The outputs are written just when a positive
 * value was found. AskGlxRenderer leaves naming the source to its caller, while AskContext names
 * it itself and puts the caller's context back.
 */
#include "compat/gl/DriverVideoMemory.h"

#include "compat/gl/EglContext.h"
#include "compat/os/LeakCheckPause.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Fm3
{

namespace
{

constexpr GLenum DedicatedMemoryNvx = 0x9047; // GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, in KB
constexpr GLenum TextureFreeMemoryAti = 0x87FC; // TEXTURE_FREE_MEMORY_ATI: four values in KB

// Whether the blank-separated list holds the name as a whole word.
bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
    {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

bool AskGlxRenderer(int& megabytes)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    LeakCheckPause driver;
    Display* display = XOpenDisplay(name);
    if (!display)
        return false;
    bool answered = false;
    const int screen = DefaultScreen(display);
    int errorBase = 0;
    int eventBase = 0;
    // The extension list is checked because glXGetProcAddressARB may return an address even for a
    // function the display does not support.
    if (glXQueryExtension(display, &errorBase, &eventBase) &&
        HasExtension(glXQueryExtensionsString(display, screen), "GLX_MESA_query_renderer"))
    {
        auto query = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
        unsigned int value = 0;
        if (query && query(display, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &value) && value > 0)
        {
            // This query answers in megabytes already, unlike the two OpenGL extensions below,
            // which answer in KB.
            megabytes = static_cast<int>(value);
            answered = true;
        }
    }
    XCloseDisplay(display);
    return answered;
}

bool AskContext(int& megabytes, std::string& source)
{
    GlContext* previous = GlContext::GetCurrent();
    std::string error;
    std::unique_ptr<EglContext> context = EglContext::Create(GlTarget::Pbuffer, 1, 1, GlPixelFormatRequest(), error);
    bool answered = false;
    if (context)
    {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // GL_ATI_meminfo writes four integers, so the array must hold four even though just the
        // first is used.
        GLint values[4] = {0, 0, 0, 0};
        if (HasExtension(extensions, "GL_NVX_gpu_memory_info"))
        {
            glGetIntegerv(DedicatedMemoryNvx, values);
            if (glGetError() == GL_NO_ERROR && values[0] > 0)
            {
                // Whole megabytes, with the remainder dropped: 8388608 KB gives 8192.
                megabytes = values[0] / 1024;
                source = "GL_NVX_gpu_memory_info";
                answered = true;
            }
        }
        if (!answered && HasExtension(extensions, "GL_ATI_meminfo"))
        {
            glGetIntegerv(TextureFreeMemoryAti, values);
            if (glGetError() == GL_NO_ERROR && values[0] > 0)
            {
                megabytes = values[0] / 1024;
                source = "GL_ATI_meminfo";
                answered = true;
            }
        }
        context.reset();
    }
    // Create makes its new context current, so the earlier one is restored here, whether or not an
    // answer was found.
    if (previous)
        previous->MakeCurrent();
    return answered;
}

} // namespace

bool QueryDriverVideoMemory(int& megabytes, std::string& source)
{
    if (AskGlxRenderer(megabytes))
    {
        source = "GLX_MESA_query_renderer";
        return true;
    }
    return AskContext(megabytes, source);
}

} // namespace Fm3
