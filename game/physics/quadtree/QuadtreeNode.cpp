/*
 * Marks the entry as an inner node; its children start null.
 */
#include "game/physics/quadtree/QuadtreeNode.h"

namespace Fm3
{

QuadtreeNode::QuadtreeNode() : QuadtreeHeader(false)
{
}

} // namespace Fm3
