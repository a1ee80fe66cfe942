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
    // A hidden window of the client size given: full screen (without a
    // title, in the screen mode chosen through ScreenModes when there is
    // one), or with a caption and not resizable. Null when it cannot be
    // made.
    static SDL_Window* Create(const char* title, int width, int height, bool fullscreen);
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
