#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// What the snow spray and the sounds read of a skier in a frame: the
// controller's ground test and smoothed lateral and demand values (halved),
// and the tips and tails of both skis in the world. A ski whose node is
// missing is marked absent and left out.
struct SkiContacts
{
    bool onGround = false;
    float lateral = 0.0f;
    float demand = 0.0f;
    Vector3f rightTip;
    Vector3f rightTail;
    Vector3f leftTip;
    Vector3f leftTail;
    bool rightSki = true;
    bool leftSki = true;
};

} // namespace Fm3
