#pragma once

#include "game/app/menu/StateMenuMode.h"

// Offers the updater and starts it.
class StateMenuUpdater : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
