#include "game/physics/collision/CollisionShape.h"

namespace Fm3
{

CollisionShape::CollisionShape()
    : boundingRadius(0.0f), edgeFractions(0, 32), edgeSampleCounts(0, 32), edges(0, 64),
      vertices(0, 32), inverseCellSize{0.0f, 0.0f, 0.0f}, cellCount{0, 0, 0}, cells(0, 0)
{
}

CollisionShape::~CollisionShape() = default;

} // namespace Fm3
