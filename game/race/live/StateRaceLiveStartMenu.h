#pragma once

#include "engine/runtime/mode/ModeState.h"

// The start menu of a live race: the track, the skis, the ghosts, the friends and the sound, until the run starts.
class StateRaceLiveStartMenu : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
