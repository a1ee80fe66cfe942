/*
 * Gives arrays of float planes their runtime type and factory; SharedArray does the storage and
 * streaming.
 */
#include "engine/scene/buffers/Plane3fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Plane3fArray, "Fm3.Plane3fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Plane3fArray)

Plane3fArray::Plane3fArray(int quantity, Plane3f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Plane3fArray::~Plane3fArray() = default;

} // namespace Fm3
