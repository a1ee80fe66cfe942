/*
 * Gives a planted thing its type and variant, lets that type spread to a neighbour, and builds its
 * scene node from the variant held at that moment. SetType has to come first, since Infect and
 * Spawn give up without a type or incarnation.
 */
#include "game/terrain/eco/EcoInstance.h"

#include "engine/foundation/log/Log.h"
#include "game/terrain/eco/EcoIncarnation.h"
#include "game/terrain/eco/EcoType.h"

namespace Fm3
{

EcoInstance::EcoInstance() : position(Vector3f::ZERO), type(nullptr), incarnation(nullptr)
{
}

EcoInstance::~EcoInstance() = default;

void EcoInstance::SetType(EcoType* newType, double r)
{
    type = newType;
    incarnation = type ? type->ChooseIncarnation(r) : nullptr;
}

bool EcoInstance::Infect(EcoInstance& neighbour, double r) const
{
    // Written as a negation so that a NaN rate also refuses. The same r then picks the neighbour's
    // variant.
    if (!type || !(r < static_cast<double>(type->GetInfectionRate())))
        return false;
    neighbour.SetType(type, r);
    return true;
}

Pointer<Spatial> EcoInstance::Spawn(double r)
{
    if (node)
        Log::Warning("EcoInstance::Spawn: should be called only once");
    if (!incarnation || incarnation->GetModelCount() == 0)
    {
        Log::Error("EcoInstance::Spawn: EcoType has 0 incarnations");
        return Pointer<Spatial>();
    }
    node = incarnation->CreateRandomNode(r);
    if (node)
        node->local.SetTranslate(position);
    return node;
}

} // namespace Fm3
