#pragma once

#include "game/terrain/eco/EcoType.h"

namespace Fm3
{

// The eco type whose incarnations are EcoBillboardsIncarnation.
class EcoBillboardsType : public EcoType
{
public:
    EcoBillboardsType() = default;
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                      RandomGenerator& random) override;
};

} // namespace Fm3
