/*
 * Stores arrays of three-double vectors; SharedArray takes the block, and destruction adds no step
 * of its own here.
 */
#include "engine/scene/buffers/Vector3dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector3dArray, "Fm3.Vector3dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector3dArray)

Vector3dArray::Vector3dArray(int quantity, Vector3d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector3dArray::~Vector3dArray() = default;

} // namespace Fm3
