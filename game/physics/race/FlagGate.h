#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"

// One slalom gate of a race: its two static flag nodes and, per flag, how
// many simulated copies currently stand in its place. The first flag is the
// one on the positive side of the track.
struct FlagGate
{
    int firstUses = 0;
    int secondUses = 0;
    Fm3::Pointer<Fm3::Node> firstFlag;
    Fm3::Pointer<Fm3::Node> secondFlag;
};
