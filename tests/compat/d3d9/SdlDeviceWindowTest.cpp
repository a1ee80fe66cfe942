/*
 * Checks that a device window's rectangle can be read, changed with Place and put back exactly,
 * and that a device window without an SDL window reports none.
 */
#include "compat/d3d9/SdlDeviceWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

// On SDL's offscreen driver, which needs no display.
TEST(SdlDeviceWindow, TheRectangleReadIsTheOneToPutTheWindowBackAt)
{
    // The hint has to come before the video start, which picks the driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* sdl = SDL_CreateWindow("device", 30, 40, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
        Fm3::SdlDeviceWindow window(sdl);
        EXPECT_EQ(window.GetSdlWindow(), sdl);
        Fm3::RECT saved{};
        ASSERT_TRUE(window.GetRect(saved));
        EXPECT_EQ(saved.right - saved.left, 320);
        EXPECT_EQ(saved.bottom - saved.top, 200);

        window.Place(Fm3::RECT{0, 0, 640, 480});
        window.Place(saved);
        Fm3::RECT now{};
        ASSERT_TRUE(window.GetRect(now));
        EXPECT_EQ(now.left, saved.left);
        EXPECT_EQ(now.top, saved.top);
        EXPECT_EQ(now.right, saved.right);
        EXPECT_EQ(now.bottom, saved.bottom);
        // The window was created hidden, so it is Place that has shown it.
        EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
        window.Activate();
    }
    Fm3::SdlDeviceWindow none(nullptr);
    Fm3::RECT rect{};
    // With a null SDL window GetRect returns false, and Show must simply return.
    EXPECT_FALSE(none.GetRect(rect));
    none.Show();
    SDL_DestroyWindow(sdl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
