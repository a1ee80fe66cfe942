#pragma once

#include "game/terrain/eco/EcoIncarnation.h"

namespace Fm3
{

class RandomGenerator;

// "modelcount" scaled copies of the model of "model", the scale drawn
// between "scale_min" and "scale_max"; with "billboard" each copy stands in
// a billboard node that takes the local transformation of the path's node.
class EcoSimpleIncarnation : public EcoIncarnation
{
public:
    EcoSimpleIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator& random);
};

} // namespace Fm3
