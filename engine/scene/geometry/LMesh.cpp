/*
 * Sets the primitive type of the inherited buffer geometry to triangles; LockableGeometry does the
 * rest.
 */
#include "engine/scene/geometry/LMesh.h"

#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LMesh, "Fm3.LMesh", LockableGeometry)
FM3_IMPLEMENT_FACTORY(LMesh)

LMesh::LMesh()
{
    geometryType = Geometry::Triangles;
}

LMesh::~LMesh() = default;

} // namespace Fm3
