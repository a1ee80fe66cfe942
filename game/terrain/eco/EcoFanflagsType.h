#pragma once

#include "game/terrain/eco/EcoType.h"

namespace Fm3
{

// The eco type whose incarnations are EcoFanflagsIncarnation.
class EcoFanflagsType : public EcoType
{
public:
    EcoFanflagsType() = default;
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                      RandomGenerator& random) override;
};

} // namespace Fm3
