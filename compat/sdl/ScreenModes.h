#pragma once

namespace Fm3
{

// One mode of the screen as the display driver lists it.
struct ScreenMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
};

// The modes of the first screen (SDL's display 0) and the full-screen mode
// of the game window. A chosen mode is only remembered: the game window
// takes it when it is created full screen, and the screen returns to its
// own mode when that window goes.
class ScreenModes
{
public:
    // The mode at the index, in SDL's order; false beyond the last one and
    // when SDL's video cannot run.
    static bool GetMode(int index, ScreenMode& mode);
    // Remembers the mode for the next full-screen game window.
    static void SetFullscreenMode(const ScreenMode& mode);
    // The remembered mode; false when none was chosen.
    static bool GetFullscreenMode(ScreenMode& mode);
    static void ClearFullscreenMode();
};

} // namespace Fm3
