/*
 * Stores arrays of two-double vectors; SharedArray takes the block, and destruction adds no step
 * of its own here.
 */
#include "engine/scene/buffers/Vector2dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector2dArray, "Fm3.Vector2dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector2dArray)

Vector2dArray::Vector2dArray(int quantity, Vector2d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector2dArray::~Vector2dArray() = default;

} // namespace Fm3
