#pragma once

#include "game/terrain/eco/EcoIncarnation.h"

namespace Fm3
{

class RandomGenerator;

// The model of "model" (default "pPlane1") itself, one entry.
class EcoBillboardsIncarnation : public EcoIncarnation
{
public:
    EcoBillboardsIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator& random);
};

} // namespace Fm3
