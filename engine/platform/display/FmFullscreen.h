#pragma once

#include "engine/runtime/system/DisplayMode.h"

#include <vector>

namespace Fm3
{

// The full-screen modes of the screen, in the display driver's order (every
// entry with its full-screen flag set): the start-up window fills its
// resolution, colour-depth and refresh options from it, and the OpenGL
// kind switches the screen with it.
class FmFullscreen
{
public:
    // Where the modes come from and where a change goes.
    class Driver
    {
    public:
        virtual ~Driver() = default;
        // The mode at the index (only size, bits and rate are used); false
        // past the last one.
        virtual bool GetMode(int index, DisplayMode& mode) = 0;
        // Switches the screen to the mode until the game's window goes: 0
        // when done, else the driver's error.
        virtual int ChangeMode(const DisplayMode& mode) = 0;
    };

    // The modes of the screen (SDL's first display).
    FmFullscreen();
    // The modes of the driver, which must outlive this list.
    explicit FmFullscreen(Driver& driver);

    // The best mode of that size and depth (bits 0 counts as 16) whose rate
    // is at most max(refresh, 60): the highest such rate, the later of equal
    // ones. Width 0 when none has that size and depth. The full-screen flag
    // is not looked at.
    DisplayMode FindMode(int width, int height, bool fullscreen, int bits, int refresh) const;
    // Switches to a listed mode; false (with "display mode not supported")
    // for one that is not listed, and when the switch fails.
    bool SetMode(const DisplayMode& mode);
    // Whether an entry has the mode's size, bits and refresh rate.
    bool IsModeSupported(const DisplayMode& mode) const;
    // Appends each size once (bits and refresh 0), in list order.
    void GetResolutions(std::vector<DisplayMode>& out) const;
    // The rates of at least 50 Hz of that size, each once, in list order.
    std::vector<int> GetRefreshRates(int width, int height) const;
    // The depths above 15 bits of that size, each once, in list order.
    std::vector<int> GetDepths(int width, int height) const;

    const std::vector<DisplayMode>& GetModes() const { return modes; }

private:
    void Enumerate();

    Driver* mpDriver;
    std::vector<DisplayMode> modes;
};

} // namespace Fm3
