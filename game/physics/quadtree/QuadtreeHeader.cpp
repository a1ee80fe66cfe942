/*
 * Starts maxHeight at -FLT_MAX so that a first real height replaces it.
 */
#include "game/physics/quadtree/QuadtreeHeader.h"

#include <cfloat>

namespace Fm3
{

QuadtreeHeader::QuadtreeHeader(bool leaf) : isLeaf(leaf), maxHeight(-FLT_MAX)
{
}

} // namespace Fm3
