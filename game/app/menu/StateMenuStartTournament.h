#pragma once

#include "game/app/menu/StateMenuMode.h"

// Asks the server for the running tournament; a stand-in until it is built.
class StateMenuStartTournament : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
