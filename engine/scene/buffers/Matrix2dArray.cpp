/*
 * Gives arrays of 2x2 double matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix2dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix2dArray, "Fm3.Matrix2dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix2dArray)

Matrix2dArray::Matrix2dArray(int quantity, Matrix2d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix2dArray::~Matrix2dArray() = default;

} // namespace Fm3
