#pragma once

#include "game/physics/skier/Skier.h"

namespace DemoData
{

// Input types of the skier, as the demo's pilots press them.
enum PilotKey
{
    KeySteerLeft = 0,  // towards +x
    KeySteerRight = 1, // towards -x
    KeyAccelerate = 2,
    KeyBrake = 3,
    KeyJump = 4
};

// The keys a pilot holds. Only changes are passed to the skier, so its
// record holds few events.
class PilotKeys
{
public:
    void Set(Fm3::Skier& skier, int type, bool pressed)
    {
        if (held[type] == pressed)
            return;
        held[type] = pressed;
        skier.SetInput(type, pressed ? 1 : 0);
    }

    bool IsHeld(int type) const { return held[type]; }

private:
    bool held[6] = {};
};

} // namespace DemoData
