/*
 * Stores arrays of four-double vectors; SharedArray takes the block, and destruction adds no step
 * of its own here.
 */
#include "engine/scene/buffers/Vector4dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector4dArray, "Fm3.Vector4dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector4dArray)

Vector4dArray::Vector4dArray(int quantity, Vector4d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector4dArray::~Vector4dArray() = default;

} // namespace Fm3
