#pragma once

#include "game/terrain/eco/EcoIncarnation.h"

namespace Fm3
{

class RandomGenerator;

// "modelcount" scaled copies of an animated mesh; every node made from them
// gets its own phase and heading drawn from the eco system's generator. A
// mesh without a vertex animation gives copies that stand still.
class EcoFanflagsIncarnation : public EcoIncarnation
{
public:
    EcoFanflagsIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator& random);

    // The copy, turned about y by a drawn angle, its animation started at a
    // drawn phase (phase drawn first).
    Pointer<Spatial> CreateNode(int index) override;

    float GetSpeed() const { return speed; }

private:
    RandomGenerator* random;
    float speed;
};

} // namespace Fm3
