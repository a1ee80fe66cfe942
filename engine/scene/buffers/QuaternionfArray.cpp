/*
 * Gives arrays of float quaternions their runtime type and factory; SharedArray does the storage
 * and streaming.
 */
#include "engine/scene/buffers/QuaternionfArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(QuaternionfArray, "Fm3.QuaternionfArray", SceneObject)
FM3_IMPLEMENT_FACTORY(QuaternionfArray)

QuaternionfArray::QuaternionfArray(int quantity, Quaternionf* block, int usage)
    : SharedArray(quantity, block, usage)
{
}

QuaternionfArray::~QuaternionfArray() = default;

} // namespace Fm3
