#pragma once

#include "game/app/menu/StateMenuMode.h"

// Terms, registration form, server registration or data change; a stand-in until it is built.
class StateMenuRegistration : public StateMenuMode
{
    FM3_DECLARE_TYPE
};
