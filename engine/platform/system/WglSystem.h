#pragma once

#include "engine/platform/system/WinSystem.h"

#include <string>

namespace Fm3
{

class GlDeviceProbe;
class OpenGLRenderer;
class TextureManagerImpl;

// The system kind that draws with OpenGL (renderer choice 0): switches the
// display to full screen where the display mode asks for it, opens the game
// window made for OpenGL, creates the window renderer on it, checks the
// device and driver, and then runs frames, serving the watchdog between
// them. The quit message, closing the window, SIGINT and SIGTERM end the
// frames.
class WglSystem : public WinSystem
{
public:
    WglSystem();
    ~WglSystem() override;

    // 0 when the loop ended or the graphics check failed (after its message
    // box), -1 when the full-screen switch or the window failed.
    int RunLoop(CommandLine& commandLine) override;
    // The renderer while the loop runs, else null.
    Renderer* GetRenderer() override;
    // The check of the renderer's device.
    bool CheckConfiguration(String& report) override;

    // The OpenGL check on what the probe answers: frame-buffer bits,
    // texture units, the largest texture, 48 texture sizes and formats, the
    // capability level, the version and the extensions. True when nothing
    // keeps the game from running.
    static bool CheckDevice(GlDeviceProbe& probe, String& report);

protected:
    // The window renderer's pixel format, asked for before the window.
    bool PrepareWindowPixelFormat() override;
    // Switches the screen to the display mode's size, depth and refresh
    // rate; false when it cannot.
    virtual bool SwitchToFullscreen();
    // Tells why the switch failed in the start's one line on standard error.
    void ReportFullscreenFailure();
    // The window renderer on the game window; takes the manager for good
    // (null only when nothing could be made; the manager is then gone).
    virtual OpenGLRenderer* CreateRenderer(TextureManagerImpl* manager);

private:
    // Renderer and input source deleted, the window minimised.
    void Clean();

    OpenGLRenderer* mpRenderer;
};

} // namespace Fm3
