/*
 * Gives every cell its own new node.
 */
#include "game/terrain/grid/ProximityCell.h"

namespace Fm3
{

ProximityCell::ProximityCell() : node(new Node(1, 1))
{
}

ProximityCell::~ProximityCell() = default;

} // namespace Fm3
