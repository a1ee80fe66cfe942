/*
 * Gives arrays of 2x2 float matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix2fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix2fArray, "Fm3.Matrix2fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix2fArray)

Matrix2fArray::Matrix2fArray(int quantity, Matrix2f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix2fArray::~Matrix2fArray() = default;

} // namespace Fm3
