#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class TriMesh;

// The plane n . x = d of a plane mesh, as both back ends' planar passes take
// it: its triangle 0 in world space (A, B, C), n = normalise((B - A) x
// (C - A)), d = n . A. False for a missing mesh, one without triangles and a
// triangle without area.
bool PlaneOfMesh(const TriMesh* mesh, Vector3f& normal, float& constant);

} // namespace Fm3
