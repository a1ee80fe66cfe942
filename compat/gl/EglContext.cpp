/*
 * Makes OpenGL contexts that need no display server, drawing into a pbuffer or a framebuffer
 * object. Create takes the shared surfaceless display, picks a configuration, makes the context
 * and, for a pbuffer, its surface, then makes the context current; a framebuffer target gets its
 * object after that, since building it takes OpenGL calls. On success the new context stays
 * current on the calling thread. On failure the half-made object is destroyed and error tells the
 * reason. Activate and Deactivate do the actual switching for the thread.
 */
#include "compat/gl/EglContext.h"

#include "compat/os/LeakCheckPause.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <tuple>
#include <vector>

namespace Fm3
{

namespace
{

// eglGetError reports on the latest EGL call of the thread and resets the code, so this must run
// straight after the call that failed.
std::string EglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what,
                  static_cast<unsigned>(eglGetError()));
    return text;
}

// The process's display on the surfaceless platform. Plain eglGetDisplay
// would look for a display server.
class SurfacelessDisplay
{
public:
    SurfacelessDisplay()
    {
        LeakCheckPause driver;
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
        {
            error = EglError("eglGetPlatformDisplay(surfaceless)");
            return;
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(display, &major, &minor))
        {
            error = EglError("eglInitialize");
            // A display that cannot be initialised is treated like none at all, so Create has a
            // single test to make.
            display = EGL_NO_DISPLAY;
        }
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

SurfacelessDisplay& GetDisplay()
{
    // Built on the first call and shared from then on. A failure is kept too: later calls to
    // Create report the same stored error without trying again.
    static SurfacelessDisplay display;
    return display;
}

struct ConfigBits
{
    EGLConfig config;
    int red, green, blue, alpha, depth, stencil;
    bool slow;
};

// The closest configuration of fixed-point colours: enough depth bits first,
// then enough stencil bits, then the right colour bits, then no
// multisampling, then the fewest extra bits.
bool ChooseConfig(EGLDisplay display, GlTarget target, const GlPixelFormatRequest& request,
                  ConfigBits& chosen)
{
    // The first call, without an array, asks for the count alone. The second may fill in fewer, so
    // the vector is cut to what was really written.
    EGLint count = 0;
    if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0)
        return false;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    if (!eglGetConfigs(display, configs.data(), count, &count))
        return false;
    configs.resize(static_cast<std::size_t>(count));

    // A request for 16 bits means 5-6-5 without alpha; any other value is taken as 8 bits for each
    // of the four channels.
    const bool deep = request.colourBits != 16;
    const int want[4] = {deep ? 8 : 5, deep ? 8 : 6, deep ? 8 : 5, deep ? 8 : 0};
    const int wantDepth = request.depthBits > 0 ? request.depthBits : 0;
    const int wantStencil = request.stencilBits > 0 ? request.stencilBits : 0;
    bool found = false;
    std::tuple<int, int, int, int, int, int, int> best;
    for (EGLConfig config : configs)
    {
        auto get = [&](EGLint attribute)
        {
            // The value stays 0 if the attribute is unknown to the display, so a configuration
            // without the component type attribute counts as fixed-point below.
            EGLint value = 0;
            eglGetConfigAttrib(display, config, attribute, &value);
            return static_cast<int>(value);
        };
        if (!(get(EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) || get(EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER ||
            get(EGL_COLOR_COMPONENT_TYPE_EXT) == EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT)
            continue;
        // A framebuffer target has no EGL surface, so the kinds of surface a configuration
        // supports matter for pbuffers alone.
        if (target == GlTarget::Pbuffer && !(get(EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT))
            continue;
        const ConfigBits bits{config,
                              get(EGL_RED_SIZE),
                              get(EGL_GREEN_SIZE),
                              get(EGL_BLUE_SIZE),
                              get(EGL_ALPHA_SIZE),
                              get(EGL_DEPTH_SIZE),
                              get(EGL_STENCIL_SIZE),
                              get(EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG};
        const int have[4] = {bits.red, bits.green, bits.blue, bits.alpha};
        // Bits too many and bits too few count alike. Against 8-8-8-8, a configuration of 8-8-8-0
        // is 8 away and one of 10-10-10-2 is 12 away.
        int colourDistance = 0;
        for (int i = 0; i < 4; ++i)
            colourDistance += have[i] > want[i] ? have[i] - want[i] : want[i] - have[i];
        // Tuples compare from the left, so an earlier entry outweighs all later ones. For depth 24
        // and stencil 8, a 24/0 configuration starts with (0, 8) and loses to a 32/8 one with (0,
        // 0), whatever their colours. Slowness comes last and merely settles ties.
        const auto score =
            std::make_tuple(bits.depth < wantDepth ? wantDepth - bits.depth : 0,
                            bits.stencil < wantStencil ? wantStencil - bits.stencil : 0, colourDistance,
                            get(EGL_SAMPLES) > 0 ? 1 : 0, bits.depth > wantDepth ? bits.depth - wantDepth : 0,
                            bits.stencil > wantStencil ? bits.stencil - wantStencil : 0, bits.slow ? 1 : 0);
        // The strict comparison keeps the first of equally good configurations, in the order EGL
        // lists them.
        if (!found || score < best)
        {
            found = true;
            best = score;
            chosen = bits;
        }
    }
    return found;
}

} // namespace

std::unique_ptr<EglContext> EglContext::Create(GlTarget target, int width, int height,
                                               const GlPixelFormatRequest& request, std::string& error)
{
    error.clear();
    if (target == GlTarget::Window)
    {
        error = "a headless context has no window";
        return nullptr;
    }
    if (width <= 0 || height <= 0)
    {
        error = "the target size must be positive";
        return nullptr;
    }
    SurfacelessDisplay& shared = GetDisplay();
    if (shared.display == EGL_NO_DISPLAY)
    {
        error = shared.error;
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        error = EglError("eglBindAPI(OpenGL)");
        return nullptr;
    }
    ConfigBits bits{};
    if (!ChooseConfig(shared.display, target, request, bits))
    {
        error = "no OpenGL configuration for the target";
        return nullptr;
    }

    // From here each early return destroys the object, and the destructor releases whatever has
    // been made so far.
    std::unique_ptr<EglContext> made(new EglContext(target, width, height));
    made->display = shared.display;
    // Version 2.1 is the least accepted; the driver may return a later compatible one, which a
    // framebuffer target depends on, as MakeFramebuffer wants 3.0.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        2,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    LeakCheckPause driver;
    made->context = eglCreateContext(shared.display, bits.config, EGL_NO_CONTEXT, contextAttributes);
    if (made->context == EGL_NO_CONTEXT)
    {
        // The destructor tests the handles against null, so a failed one is set to null
        // explicitly.
        made->context = nullptr;
        error = EglError("eglCreateContext");
        return nullptr;
    }
    if (target == GlTarget::Pbuffer)
    {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        made->surface = eglCreatePbufferSurface(shared.display, bits.config, surfaceAttributes);
        if (made->surface == EGL_NO_SURFACE)
        {
            made->surface = nullptr;
            error = EglError("eglCreatePbufferSurface");
            return nullptr;
        }
        made->swapInterval = 1; // the platform's initial interval
    }
    // The framebuffer setup and the bit queries below act on the current context, so this has to
    // come before them.
    if (!made->MakeCurrent())
    {
        error = EglError("eglMakeCurrent");
        return nullptr;
    }

    // For a pbuffer the configuration's own sizes are the answer. A framebuffer object has storage
    // of its own, so its sizes are read back from OpenGL instead.
    GlPixelFormat format;
    format.redBits = bits.red;
    format.greenBits = bits.green;
    format.blueBits = bits.blue;
    format.alphaBits = bits.alpha;
    format.depthBits = bits.depth;
    format.stencilBits = bits.stencil;
    format.accelerated = !bits.slow;
    if (target == GlTarget::Framebuffer)
    {
        if (!made->MakeFramebuffer(request, error))
            return nullptr;
        // What the framebuffer object really has.
        GLint value = 0;
        // The two arrays are walked in step, so their entries must stay in the same order.
        const GLenum queries[] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                                  GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
        int* fields[] = {&format.redBits,   &format.greenBits, &format.blueBits,
                         &format.alphaBits, &format.depthBits, &format.stencilBits};
        for (int i = 0; i < 6; ++i)
        {
            glGetIntegerv(queries[i], &value);
            *fields[i] = value;
        }
    }
    made->SetPixelFormat(format);
    return made;
}

bool EglContext::MakeFramebuffer(const GlPixelFormatRequest& request, std::string& error)
{
    // The context must already be current. The object is left bound on success, so that later
    // drawing lands in it.
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
    auto genRenderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
    auto bindRenderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
    auto renderbufferStorage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
    auto framebufferRenderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
    auto checkStatus =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The version is tested as well as the addresses, since eglGetProcAddress may return an
    // address for a function the context lacks. A version text starting "2.1" is refused and one
    // starting "4.6" passes.
    if (!version || version[0] < '3' || version[1] != '.' || !genFramebuffers || !bindFramebuffer ||
        !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage || !framebufferRenderbuffer ||
        !checkStatus)
    {
        error = "the context has no framebuffer objects (OpenGL 3.0)";
        return false;
    }

    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The names are not kept after this method: the context shares its objects with no other, so
    // the renderbuffers are freed along with it.
    GLuint buffers[2] = {0, 0};
    genRenderbuffers(2, buffers);
    bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    renderbufferStorage(GL_RENDERBUFFER, request.colourBits == 16 ? GL_RGB565 : GL_RGBA8, GetWidth(),
                        GetHeight());
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);

    const int depth = request.depthBits > 0 ? request.depthBits : 0;
    const int stencil = request.stencilBits > 0 ? request.stencilBits : 0;
    GLenum format = 0;
    GLenum attachment = 0;
    // Depth and stencil wanted together share one packed renderbuffer. A request for 16 and 8 bits
    // thus gets 24 and 8; above 24 depth bits the floating-point format is used.
    if (stencil > 0 && depth > 0)
    {
        format = depth > 24 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH24_STENCIL8;
        attachment = GL_DEPTH_STENCIL_ATTACHMENT;
    }
    else if (stencil > 0)
    {
        format = GL_STENCIL_INDEX8;
        attachment = GL_STENCIL_ATTACHMENT;
    }
    else if (depth > 0)
    {
        // Rounded up to the next size on offer: 1 to 16 bits give 16, 17 to 24 give 24, and more
        // give 32.
        format = depth <= 16   ? GL_DEPTH_COMPONENT16
                 : depth <= 24 ? GL_DEPTH_COMPONENT24
                               : GL_DEPTH_COMPONENT32;
        attachment = GL_DEPTH_ATTACHMENT;
    }
    // With neither depth nor stencil wanted, the second renderbuffer gets no storage and is not
    // attached.
    if (format != 0)
    {
        bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        renderbufferStorage(GL_RENDERBUFFER, format, GetWidth(), GetHeight());
        framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffers[1]);
    }
    bindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = checkStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        char text[80];
        std::snprintf(text, sizeof text, "the framebuffer object is incomplete (status 0x%04x)", status);
        error = text;
        return false;
    }
    // A context made current without a surface starts with an empty viewport.
    glViewport(0, 0, GetWidth(), GetHeight());
    glScissor(0, 0, GetWidth(), GetHeight());
    return true;
}

EglContext::~EglContext()
{
    LeakCheckPause driver;
    // The context is released from the thread first, because EGL puts off destroying a context or
    // surface that is still current.
    ReleaseIfCurrent();
    if (surface)
        eglDestroySurface(display, surface);
    if (context)
        eglDestroyContext(display, context);
}

GlProc EglContext::GetDriverProcAddress(const char* name)
{
    return name ? reinterpret_cast<GlProc>(eglGetProcAddress(name)) : nullptr;
}

bool EglContext::SwapBuffers()
{
    if (surface)
        return eglSwapBuffers(display, surface) == EGL_TRUE;
    // Without a surface there is nothing to swap; flushing still sends the pending commands on
    // their way, and the call counts as a success.
    glFlush();
    return true;
}

bool EglContext::SetSwapInterval(int interval)
{
    // eglSwapInterval acts on the surface current on the calling thread, so the call is refused
    // for a context that is not current. The stored interval changes after success alone.
    if (!surface || GetCurrent() != this || !eglSwapInterval(display, interval))
        return false;
    swapInterval = interval;
    return true;
}

int EglContext::GetSwapInterval()
{
    return swapInterval;
}

bool EglContext::Activate()
{
    // EGL keeps the bound API per thread and starts with OpenGL ES, so a thread other than the one
    // that ran Create needs this binding too.
    eglBindAPI(EGL_OPENGL_API);
    const EGLSurface draw = surface ? surface : EGL_NO_SURFACE;
    return eglMakeCurrent(display, draw, draw, context) == EGL_TRUE;
}

void EglContext::Deactivate()
{
    // Releasing applies to the context of the API bound on the thread, so OpenGL has to be bound
    // for this context to be let go.
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace Fm3
