#pragma once

struct SDL_Window;

namespace Fm3
{

// What the system object asks of the desktop beside the game window:
// message boxes, the pointer's cursor and its position. Each does nothing
// (or answers false) while SDL's video does not run.
class WindowServices
{
public:
    // True when SDL's video runs on a real display (not the offscreen or the
    // dummy driver), so that a message box can be shown to the player.
    static bool HasDisplay();

    // A modal message box with a warning icon and an OK button, owned by
    // the window when one is given: on X our own (X11MessageBox), elsewhere
    // SDL's. False when none could be shown.
    static bool ShowWarning(SDL_Window* owner, const char* caption, const char* text);

    // Shows or hides the pointer's cursor.
    static void ShowCursor(bool visible);

    // Moves the pointer to a point of the window's client area.
    static void WarpPointer(SDL_Window* window, int x, int y);

    // The size of the window's client area; false without a window.
    static bool GetClientSize(SDL_Window* window, int& width, int& height);
};

} // namespace Fm3
