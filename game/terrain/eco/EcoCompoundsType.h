#pragma once

#include "game/terrain/eco/EcoType.h"

namespace Fm3
{

// The eco type whose incarnations are EcoCompoundsIncarnation.
class EcoCompoundsType : public EcoType
{
public:
    EcoCompoundsType() = default;
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                      RandomGenerator& random) override;
};

} // namespace Fm3
