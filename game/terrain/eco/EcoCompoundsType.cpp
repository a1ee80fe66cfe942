/*
 * Factory for the compounds incarnation: builds it on the heap and hands the raw pointer over,
 * keeping no reference.
 */
#include "game/terrain/eco/EcoCompoundsType.h"

#include "game/terrain/trees/EcoCompoundsIncarnation.h"

namespace Fm3
{

EcoIncarnation* EcoCompoundsType::CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                                    RandomGenerator& random)
{
    return new EcoCompoundsIncarnation(element, modelRoot, random);
}

} // namespace Fm3
