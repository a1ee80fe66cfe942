#pragma once

#include "game/app/menu/StateMenuMode.h"

// The track choice for the video export of a ranked run; a stand-in until it is built.
class StateMenuTrackSelectionVideo : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
