/*
 * Puts a leaf in its empty state, where packedFirst at -1 sends lookups to the triangle list and
 * clearAbove at infinity keeps the quick no-contact answer from applying.
 */
#include "game/physics/quadtree/QuadtreeLeaf.h"

#include <cfloat>
#include <limits>

namespace Fm3
{

QuadtreeLeaf::QuadtreeLeaf()
    : QuadtreeHeader(true), triangles(4, 4), d(-FLT_MAX), fitError(0.0f), normal(0.0f, 1.0f, 0.0f), id(0),
      packedFirst(-1), clearAbove(std::numeric_limits<float>::infinity())
{
}

void QuadtreeLeaf::Reset()
{
    maxHeight = -FLT_MAX;
    fitted = false;
    parent = nullptr;
    triangles.SetQuantity(0);
    d = 0.0f;
    fitError = 0.0f;
    normal = Vector3f(0.0f, 1.0f, 0.0f);
    id = 0;
    packedFirst = -1;
    clearAbove = std::numeric_limits<float>::infinity();
}

} // namespace Fm3
