/*
 * Keeps a filtered copy of the driver's mode list, made once in the constructor, and answers
 * questions about it. The queries scan that copy and do not ask the driver again, so an existing
 * object does not see later changes. To switch the screen, FindMode picks a complete mode and
 * SetMode checks it against the list before handing it to the driver. The list is never empty,
 * because Enumerate adds a fallback.
 */
#include "engine/platform/display/FmFullscreen.h"

#include "engine/foundation/log/Log.h"
#include "engine/platform/display/SdlDisplayDriver.h"

#include <algorithm>

namespace Fm3
{

namespace
{

void AddOnce(std::vector<int>& values, int value)
{
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

} // namespace

FmFullscreen::FmFullscreen() : mpDriver(&SdlDisplayDriver::Instance())
{
    Enumerate();
}

FmFullscreen::FmFullscreen(Driver& driver) : mpDriver(&driver)
{
    Enumerate();
}

void FmFullscreen::Enumerate()
{
    Log::Error("Enumerating screen modes");
    DisplayMode mode;
    for (int i = 0; mpDriver->GetMode(i, mode); ++i)
    {
        if (mode.width < 640 || mode.height < 480)
            continue;
        DisplayMode kept;
        kept.width = mode.width;
        kept.height = mode.height;
        kept.fullscreen = 1;
        kept.colorDepth = mode.colorDepth;
        kept.refreshRate = mode.refreshRate;
        modes.push_back(kept);
    }
    // When the driver reports nothing of at least 640 x 480, one assumed mode stands in: 32 bits
    // at 60 Hz.
    if (modes.empty())
        modes.push_back(DisplayMode{640, 480, 1, 32, 60});
}

DisplayMode FmFullscreen::FindMode(int width, int height, bool, int bits, int refresh) const
{
    if (bits == 0)
        bits = 16;
    const int limit = std::max(refresh, 60);
    DisplayMode best;
    best.width = 0;
    best.height = 0;
    best.refreshRate = 0;
    int bestRefresh = 0;
    for (const DisplayMode& mode : modes)
    {
        if (mode.width != width || mode.height != height || mode.colorDepth != bits)
            continue;
        // With refresh 75 and rates 60, 75 and 85 in the list the result is 75; with refresh 50
        // the limit is still 60. The second test is a strict "less", which is why a later entry of
        // equal rate replaces the earlier one.
        if (mode.refreshRate > limit || mode.refreshRate < bestRefresh)
            continue;
        best = mode;
        bestRefresh = mode.refreshRate;
        Log::Warning("FmFullscreen: mode found");
    }
    return best;
}

bool FmFullscreen::IsModeSupported(const DisplayMode& mode) const
{
    for (const DisplayMode& entry : modes)
    {
        if (entry.width == mode.width && entry.height == mode.height && entry.colorDepth == mode.colorDepth &&
            entry.refreshRate == mode.refreshRate)
            return true;
    }
    return false;
}

bool FmFullscreen::SetMode(const DisplayMode& mode)
{
    // The width 0 that FindMode returns for no match is refused here, because Enumerate keeps
    // nothing narrower than 640.
    if (!IsModeSupported(mode))
    {
        Log::Error("display mode not supported");
        return false;
    }
    Log::Debug("setting fullscreen mode: %dx%d, %d, %d", mode.width, mode.height, mode.colorDepth, mode.refreshRate);
    const int result = mpDriver->ChangeMode(mode);
    Log::Debug("changing display settings returned %d", result);
    if (result == 0)
    {
        Log::Debug("display mode change successful");
        return true;
    }
    Log::Error("display mode could not be set");
    return false;
}

void FmFullscreen::GetResolutions(std::vector<DisplayMode>& out) const
{
    int lastWidth = -1;
    int lastHeight = -1;
    for (const DisplayMode& mode : modes)
    {
        // This catches repeats that follow each other, as when one size is listed with several
        // rates. The search below catches those further apart, and sizes the caller already had in
        // out.
        const bool sameAsLast = mode.width == lastWidth && mode.height == lastHeight;
        lastWidth = mode.width;
        lastHeight = mode.height;
        if (sameAsLast)
            continue;
        const bool listed = std::any_of(out.begin(), out.end(), [&mode](const DisplayMode& seen)
                                        { return seen.width == mode.width && seen.height == mode.height; });
        if (listed)
            continue;
        DisplayMode size;
        size.width = mode.width;
        size.height = mode.height;
        size.fullscreen = mode.fullscreen;
        out.push_back(size);
    }
}

// The colour depth is not considered, so a rate in the result may exist at only one of the depths
// of that size.
std::vector<int> FmFullscreen::GetRefreshRates(int width, int height) const
{
    std::vector<int> rates;
    for (const DisplayMode& mode : modes)
    {
        if (mode.width == width && mode.height == height && mode.refreshRate >= 50)
            AddOnce(rates, mode.refreshRate);
    }
    return rates;
}

std::vector<int> FmFullscreen::GetDepths(int width, int height) const
{
    std::vector<int> depths;
    for (const DisplayMode& mode : modes)
    {
        if (mode.width == width && mode.height == height && mode.colorDepth > 15)
            AddOnce(depths, mode.colorDepth);
    }
    return depths;
}

} // namespace Fm3
