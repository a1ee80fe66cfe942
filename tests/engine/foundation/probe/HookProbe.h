#pragma once

#include "engine/foundation/object/Object.h"

// A class whose factory hook is called from several units; it counts how
// often its factory initializer runs.
class HookProbe : public Fm3::Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static int initializeCount;
};

FM3_REGISTER_FACTORY(HookProbe)
