#pragma once

struct SDL_Window;

namespace Fm3
{

// The game's top-level window over SDL. Starts SDL's video on first use: on
// the display when there is one, else on SDL's offscreen driver, where the
// same code runs without a screen. SDL leaves the termination signals to
// the game.
class GameWindow
{
public:
    // False when SDL's video cannot run at all.
    static bool StartVideo();
    // Whether the windows go to a screen: a display is named (DISPLAY or
    // WAYLAND_DISPLAY) or SDL's video driver is chosen (SDL_VIDEODRIVER);
    // else they go to the offscreen driver, where nobody sees them.
    static bool HasScreen();
    // A hidden window of the client size given: full screen (without a
    // title, in the screen mode chosen through ScreenModes when there is
    // one), or with a caption and not resizable. A window for OpenGL gets
    // the pixel format asked for last (SDL fixes it when it makes the
    // window); when no format has that many depth bits, the closest one
    // (24, then 16). Null when it cannot be made.
    static SDL_Window* Create(const char* title, int width, int height, bool fullscreen, bool openGl = false);
    // Why the last window or video start of this thread failed (SDL's own
    // words; empty when it did not say).
    static const char* GetLastError();
    static void Show(SDL_Window* window);
    // Minimised (true) or restored (false).
    static void Minimize(SDL_Window* window, bool minimize);
    static bool IsShown(SDL_Window* window);
    static void Destroy(SDL_Window* window);
    // The usable part of the desktop (without panels); false when it cannot
    // be read.
    static bool GetWorkArea(int& left, int& top, int& right, int& bottom);
};

} // namespace Fm3
