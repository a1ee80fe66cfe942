#pragma once

#include "engine/runtime/event/Event.h"

// The type of a race's start; registered, never made.
class RaceStartEvent : public Fm3::Event
{
    FM3_DECLARE_TYPE
};
