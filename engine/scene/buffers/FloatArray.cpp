/*
 * Defines the float array, which can also copy its elements from outside.
 */
#include "engine/scene/buffers/FloatArray.h"

#include <cstddef>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(FloatArray, "Fm3.FloatArray", SceneObject)
FM3_IMPLEMENT_FACTORY(FloatArray)

FloatArray::FloatArray(int quantity, float* block, int usage) : SharedArray(quantity, block, usage)
{
}

FloatArray::~FloatArray() = default;

FloatArray::FloatArray(const FloatArray& source) : SharedArray(source.usage, 0, 0)
{
    // Copies the whole capacity, then restores the count in use: 4 used of 10 stay 4 of 10.
    SetData(source.maxQuantity, source.data);
    quantity = data ? source.quantity : 0;
}

void FloatArray::SetData(int n, const float* values)
{
    // The old block goes before values is read, so values must not point into it.
    FreeData();
    quantity = 0;
    maxQuantity = 0;
    if (n <= 0 || !values)
        return;
    float* block = AllocateBlock(n);
    if (!block)
        return;
    std::memcpy(block, values, static_cast<std::size_t>(n) * sizeof(float));
    data = block;
    quantity = n;
    maxQuantity = n;
}

} // namespace Fm3
