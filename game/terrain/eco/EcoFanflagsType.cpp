/*
 * Factory for the fanflags incarnation: builds it on the heap and hands the raw pointer over,
 * keeping no reference.
 */
#include "game/terrain/eco/EcoFanflagsType.h"

#include "game/terrain/eco/EcoFanflagsIncarnation.h"

namespace Fm3
{

EcoIncarnation* EcoFanflagsType::CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                                   RandomGenerator& random)
{
    return new EcoFanflagsIncarnation(element, modelRoot, random);
}

} // namespace Fm3
