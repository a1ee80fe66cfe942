#pragma once

#include "game/app/menu/StateMenuMode.h"

// Asks the server to open a qualifying race; a stand-in until it is built.
class StateMenuStartQualifying : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
