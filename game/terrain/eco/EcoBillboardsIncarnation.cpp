/*
 * Puts the one resolved model into the base class's list; if resolving fails, nothing is added and
 * CreateNode returns null.
 */
#include "game/terrain/eco/EcoBillboardsIncarnation.h"

#include "engine/foundation/xml/XmlTools.h"

namespace Fm3
{

EcoBillboardsIncarnation::EcoBillboardsIncarnation(TiXmlElement* element, Node* modelRoot, RandomGenerator&)
    : EcoIncarnation(element)
{
    if (Spatial* model = ResolveModel(modelRoot, XmlTools::GetString(element, "model", "pPlane1")))
        AppendModel(model);
}

} // namespace Fm3
