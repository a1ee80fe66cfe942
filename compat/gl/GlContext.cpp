#include "compat/gl/GlContext.h"

#include <GL/gl.h>
#include <cstring>

namespace Fm3
{

namespace
{

thread_local GlContext* currentContext = nullptr;

// The swap-control pair of the window-system extension, on the calling
// thread's current context; the results are the extension's (a boolean, and
// the interval).
int SwapIntervalExt(int interval)
{
    return currentContext && currentContext->SetSwapInterval(interval) ? 1 : 0;
}

int GetSwapIntervalExt()
{
    return currentContext ? currentContext->GetSwapInterval() : 0;
}

} // namespace

GlContext::~GlContext()
{
    if (currentContext == this)
        currentContext = nullptr;
}

bool GlContext::MakeCurrent()
{
    // Contexts of different platforms must not be bound side by side.
    if (currentContext && currentContext != this)
    {
        currentContext->Deactivate();
        currentContext = nullptr;
    }
    if (!Activate())
        return false;
    currentContext = this;
    return true;
}

GlContext* GlContext::GetCurrent()
{
    return currentContext;
}

void GlContext::ReleaseCurrent()
{
    if (currentContext)
        currentContext->Deactivate();
    currentContext = nullptr;
}

void GlContext::BecameCurrent()
{
    currentContext = this;
}

void GlContext::ReleaseIfCurrent()
{
    if (currentContext == this)
        ReleaseCurrent();
}

GlProc GlContext::GetProcAddress(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strncmp(name, "wgl", 3) == 0)
    {
        if (std::strcmp(name, "wglSwapIntervalEXT") == 0)
            return reinterpret_cast<GlProc>(&SwapIntervalExt);
        if (std::strcmp(name, "wglGetSwapIntervalEXT") == 0)
            return reinterpret_cast<GlProc>(&GetSwapIntervalExt);
        return nullptr;
    }
    if (!filterReady)
    {
        // The strings are this context's only while it is current.
        if (currentContext != this)
            return nullptr;
        filter.SetContextStrings(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                                 reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
        filterReady = true;
    }
    if (!filter.Admits(name))
        return nullptr;
    return GetDriverProcAddress(name);
}

GlProc GetGlProcAddress(const char* name)
{
    return currentContext ? currentContext->GetProcAddress(name) : nullptr;
}

} // namespace Fm3
