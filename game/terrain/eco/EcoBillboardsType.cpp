/*
 * Factory for the billboards incarnation: builds it on the heap and hands the raw pointer over,
 * keeping no reference.
 */
#include "game/terrain/eco/EcoBillboardsType.h"

#include "game/terrain/eco/EcoBillboardsIncarnation.h"

namespace Fm3
{

EcoIncarnation* EcoBillboardsType::CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                                     RandomGenerator& random)
{
    return new EcoBillboardsIncarnation(element, modelRoot, random);
}

} // namespace Fm3
