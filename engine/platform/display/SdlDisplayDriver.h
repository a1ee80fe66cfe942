#pragma once

#include "engine/platform/display/FmFullscreen.h"

namespace Fm3
{

// The screen modes of SDL's first display. A change is remembered and taken
// by the game window when it is created full screen; it ends with that
// window.
class SdlDisplayDriver : public FmFullscreen::Driver
{
public:
    bool GetMode(int index, DisplayMode& mode) override;
    int ChangeMode(const DisplayMode& mode) override;

    // The one every plain FmFullscreen uses.
    static SdlDisplayDriver& Instance();
};

} // namespace Fm3
