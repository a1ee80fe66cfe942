#pragma once

#include "engine/runtime/mode/ModeState.h"

// The start menu of a video: its ghosts, camera, followed racer and quality.
class StateRaceVideoStartMenu : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
