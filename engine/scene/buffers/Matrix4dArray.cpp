/*
 * Gives arrays of 4x4 double matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix4dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix4dArray, "Fm3.Matrix4dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix4dArray)

Matrix4dArray::Matrix4dArray(int quantity, Matrix4d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix4dArray::~Matrix4dArray() = default;

} // namespace Fm3
