/*
 * Gives arrays of double quaternions their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/QuaterniondArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(QuaterniondArray, "Fm3.QuaterniondArray", SceneObject)
FM3_IMPLEMENT_FACTORY(QuaterniondArray)

QuaterniondArray::QuaterniondArray(int quantity, Quaterniond* block, int usage)
    : SharedArray(quantity, block, usage)
{
}

QuaterniondArray::~QuaterniondArray() = default;

} // namespace Fm3
