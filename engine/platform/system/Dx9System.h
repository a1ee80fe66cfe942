#pragma once

#include "engine/platform/system/WinSystem.h"

#include <memory>
#include <string>

namespace Fm3
{

class Dx9Renderer;
class SdlDeviceWindow;
class TextureManagerImpl;

// The system kind that draws with Direct3D 9 (renderer choice 1): opens the
// game window, creates the Direct3D 9 renderer on it when the Direct3D 9
// layer is present (the renderer makes its own full-screen device), checks
// the device's capabilities and then runs frames. Unlike the OpenGL kind it
// does not serve the watchdog between frames. The quit message, closing the
// window, SIGINT and SIGTERM end the frames.
class Dx9System : public WinSystem
{
public:
    Dx9System();
    ~Dx9System() override;

    // 0 when the loop ended or the graphics check failed (after its message
    // box), -1 when the window failed.
    int RunLoop(CommandLine& commandLine) override;
    // The renderer while the loop runs, else null.
    Renderer* GetRenderer() override;
    bool CheckConfiguration(String& report) override;

    // The Direct3D 9 check on a renderer (null: none could be made): texture
    // units and the largest texture from its capabilities.
    static bool CheckDevice(Dx9Renderer* renderer, String& report);

protected:
    // The drawing device draws through OpenGL: the window is made for it.
    bool PrepareWindowPixelFormat() override;
    // The renderer on the game window; takes the manager for good.
    virtual Dx9Renderer* CreateRenderer(TextureManagerImpl* manager);
    // Minimises the game window after the frames.
    virtual void MinimizeWindow();

private:
    void DeleteRenderer();

    Dx9Renderer* mpRenderer;
    std::unique_ptr<SdlDeviceWindow> mpDeviceWindow;
};

} // namespace Fm3
