/*
 * Gives arrays of 4x4 float matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix4fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix4fArray, "Fm3.Matrix4fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix4fArray)

Matrix4fArray::Matrix4fArray(int quantity, Matrix4f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix4fArray::~Matrix4fArray() = default;

} // namespace Fm3
