/*
 * Gives arrays of 3x3 float matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix3fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix3fArray, "Fm3.Matrix3fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix3fArray)

Matrix3fArray::Matrix3fArray(int quantity, Matrix3f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix3fArray::~Matrix3fArray() = default;

} // namespace Fm3
