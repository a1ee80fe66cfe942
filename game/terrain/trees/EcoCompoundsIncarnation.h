#pragma once

#include "game/terrain/eco/EcoIncarnation.h"

namespace Fm3
{

class RandomGenerator;

// "modelcount" procedural trees grown from the trunk, top and branch parts
// of the model file, each merged into one shaded mesh named after the
// incarnation and the tree's number.
class EcoCompoundsIncarnation : public EcoIncarnation
{
public:
    EcoCompoundsIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator& random);
};

} // namespace Fm3
