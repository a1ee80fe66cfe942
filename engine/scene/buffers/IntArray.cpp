/*
 * Gives 32-bit integer arrays their runtime type, and tells renderers that hold a binding when an
 * array is destroyed.
 */
#include "engine/scene/buffers/IntArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IntArray, "Fm3.IntArray", SceneObject)
FM3_IMPLEMENT_FACTORY(IntArray)

IntArray::IntArray(int quantity, std::int32_t* block, int usage) : SharedArray(quantity, block, usage)
{
}

IntArray::~IntArray()
{
    // FreeData nulls the pointer, so the base destructor's own FreeData does not free the block
    // again.
    FreeData();
    ReleaseFromRenderers(this, &Renderer::ReleaseIntArray);
}

} // namespace Fm3
