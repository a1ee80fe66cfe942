// The drawing device in a window on the tests' private X server: it makes
// its own context for the window, and Present shows what was drawn, opaque
// whatever alpha the frame holds (the window's format, asked for as the
// game's system asks for it, has no alpha bits).

#include "RenderHarness.h"

#include "compat/d3d9/SdlDeviceWindow.h"
#include "compat/d3d9/drawing/GlDevice.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "compat/gl/GlContext.h"
#include "compat/gl/SdlGlContext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

constexpr int Width = 64;
constexpr int Height = 48;

// Waits until the X server shows the window.
bool Shown(SDL_Window* window)
{
    return FmTest::WaitUntil(
        [window]
        {
            SDL_PumpEvents();
            return FmTest::IsShown(window);
        });
}

} // namespace

TEST(GlDeviceWindow, PresentShowsTheClearedBackBuffer)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    static const bool videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    ASSERT_TRUE(videoReady) << SDL_GetError();
    SdlGlContext::RequestPixelFormat(GlPixelFormatRequest());
    SDL_Window* sdlWindow = SDL_CreateWindow("d3d9", 0, 0, Width, Height, SDL_WINDOW_OPENGL);
    ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    ASSERT_TRUE(Shown(sdlWindow));
    {
        SdlDeviceWindow window(sdlWindow);
        IDirect3D9* direct3d = GlDirect3D::Make();
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = Width;
        parameters.BackBufferHeight = Height;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.Windowed = 1;
        parameters.hDeviceWindow = &window;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0, &parameters, &device), D3D_OK);
        ASSERT_NE(device, nullptr);
        // The device's own context is current now, and the object answers
        // its capabilities.
        ASSERT_NE(GlContext::GetCurrent(), nullptr);
        EXPECT_EQ(GlContext::GetCurrent()->GetPixelFormat().alphaBits, 0);
        D3DCAPS9 caps{};
        EXPECT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_GE(caps.MaxSimultaneousTextures, 1u);

        const D3DRECT corner{0, 0, 8, 8};
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x003366CCu, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0x00FFFF00u, 1.0f, 0), D3D_OK);
        // The frame read back (as the game's pictures read it) is opaque.
        IDirect3DSurface9* backBuffer = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* pixel = static_cast<const unsigned char*>(locked.pBits) + (Height - 2) * locked.Pitch;
        EXPECT_EQ(pixel[0] | pixel[1] << 8 | pixel[2] << 16 | static_cast<unsigned>(pixel[3]) << 24,
                  0xFF3366CCu);
        backBuffer->UnlockRect();
        backBuffer->Release();
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Until the screen shows the cleared corner.
        FmTest::Image shown;
        EXPECT_TRUE(FmTest::WaitForPicture(sdlWindow, shown,
                                           [](const FmTest::Image& image)
                                           {
                                               SDL_PumpEvents();
                                               return image.width == Width && image.height == Height &&
                                                      FmTest::PixelIs(image, 1, 1, {255, 255, 0, 255});
                                           }));
        ASSERT_EQ(shown.width, Width);
        ASSERT_EQ(shown.height, Height);
        EXPECT_TRUE(FmTest::PixelIs(shown, Width - 2, Height - 2, {0x33, 0x66, 0xCC, 255}));
        EXPECT_TRUE(FmTest::PixelIs(shown, 1, 1, {255, 255, 0, 255}));
        EXPECT_TRUE(FmTest::PixelIs(shown, 9, 9, {0x33, 0x66, 0xCC, 255}));
        device->Release();
        direct3d->Release();
    }
    GlContext::ReleaseCurrent();
    SDL_DestroyWindow(sdlWindow);
}
