#pragma once

#include "compat/gl/GlContext.h"

#include <memory>
#include <string>

namespace Fm3
{

// A headless context on Mesa's surfaceless platform (no display server
// needed), drawing into a pbuffer or into a framebuffer object of its own
// that stays bound. The platform display is opened on first use and kept for
// the process.
//
// A framebuffer-object target has no default framebuffer: code that binds
// framebuffer 0 to get back to the screen draws nowhere afterwards until it
// binds GetFramebuffer() again.
class EglContext final : public GlContext
{
public:
    // Makes a context of OpenGL 2.1 or later in the compatibility profile with
    // a target of the given kind (Pbuffer or Framebuffer) and size, and makes
    // it current on the calling thread. Null on failure, with the reason in
    // error.
    static std::unique_ptr<EglContext> Create(GlTarget target, int width, int height,
                                              const GlPixelFormatRequest& request, std::string& error);

    ~EglContext() override;

    GlProc GetDriverProcAddress(const char* name) override;
    bool SwapBuffers() override;
    bool SetSwapInterval(int interval) override;
    int GetSwapInterval() override;

    // The framebuffer object of a Framebuffer target (0 for a pbuffer).
    unsigned int GetFramebuffer() const { return framebuffer; }

protected:
    bool Activate() override;
    void Deactivate() override;

private:
    EglContext(GlTarget target, int width, int height) : GlContext(target, width, height) {}

    bool MakeFramebuffer(const GlPixelFormatRequest& request, std::string& error);

    void* display = nullptr; // the platform's handles
    void* context = nullptr;
    void* surface = nullptr;
    unsigned int framebuffer = 0;
    int swapInterval = 0;
};

} // namespace Fm3
