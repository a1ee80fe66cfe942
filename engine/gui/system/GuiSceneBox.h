#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class Object;

// Box measurements of scene models in their own coordinates: no
// transformation of an object or of its children is applied.

// The smallest and the largest x, y and z of count points; count must be at
// least 1.
void ComputeVertexBox(int count, const Vector3f* points, Vector3f& min, Vector3f& max);
// A geometry: the box of its model vertices; a node: the union of the boxes
// of those children that have one. False, with min and max untouched, when
// no geometry with vertices lies below the object (or it is null).
bool ComputeSceneBox(Object* object, Vector3f& min, Vector3f& max);
// max - min of ComputeSceneBox; false when there is no box.
bool ComputeSceneBoxSize(Object* object, Vector3f& size);

} // namespace Fm3
