/*
 * Gives arrays of 3x3 double matrices their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/Matrix3dArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Matrix3dArray, "Fm3.Matrix3dArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Matrix3dArray)

Matrix3dArray::Matrix3dArray(int quantity, Matrix3d* block, int usage) : SharedArray(quantity, block, usage)
{
}

Matrix3dArray::~Matrix3dArray() = default;

} // namespace Fm3
