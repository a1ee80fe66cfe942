/*
 * Supplies the incarnation class that EcoType::Load creates for each child element; EcoType owns
 * and deletes the result.
 */
#include "game/terrain/eco/EcoSimpleType.h"

#include "game/terrain/eco/EcoSimpleIncarnation.h"

namespace Fm3
{

EcoIncarnation* EcoSimpleType::CreateIncarnation(TiXmlElement* element, Node* modelRoot,
                                                 RandomGenerator& random)
{
    return new EcoSimpleIncarnation(element, modelRoot, random);
}

} // namespace Fm3
