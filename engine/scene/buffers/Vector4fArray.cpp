/*
 * Stores arrays of four-float vectors; destruction frees the data, then passes the array to the
 * renderers through their release method.
 */
#include "engine/scene/buffers/Vector4fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector4fArray, "Fm3.Vector4fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector4fArray)

Vector4fArray::Vector4fArray(int quantity, Vector4f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector4fArray::~Vector4fArray()
{
    FreeData();
    ReleaseFromRenderers(this, &Renderer::ReleaseVector4fArray);
}

} // namespace Fm3
