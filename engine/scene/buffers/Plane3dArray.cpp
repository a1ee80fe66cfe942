/*
 * Gives arrays of double planes their runtime type and factory; SharedArray does the storage and
 * streaming.
 */
#include "engine/scene/buffers/Plane3dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Plane3dArray, "Fm3.Plane3dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Plane3dArray)

Plane3dArray::Plane3dArray(int quantity, Plane3d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Plane3dArray::~Plane3dArray() = default;

} // namespace Fm3
