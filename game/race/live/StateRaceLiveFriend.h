#pragma once

#include "engine/runtime/mode/ModeState.h"

// Looks players up on the game server and adds or removes friends.
class StateRaceLiveFriend : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
