/*
 * Defines the array type for doubles; the handling of the block is left to SharedArray.
 */
#include "engine/scene/buffers/DoubleArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DoubleArray, "Fm3.DoubleArray", SceneObject)
FM3_IMPLEMENT_FACTORY(DoubleArray)

DoubleArray::DoubleArray(int quantity, double* block, int usage) : SharedArray(quantity, block, usage)
{
}

DoubleArray::~DoubleArray() = default;

} // namespace Fm3
