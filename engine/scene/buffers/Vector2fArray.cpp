/*
 * Stores arrays of two-float vectors; destruction frees the data, then passes the array to the
 * renderers through their release method.
 */
#include "engine/scene/buffers/Vector2fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector2fArray, "Fm3.Vector2fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector2fArray)

Vector2fArray::Vector2fArray(int quantity, Vector2f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector2fArray::~Vector2fArray()
{
    FreeData();
    ReleaseFromRenderers(this, &Renderer::ReleaseVector2fArray);
}

} // namespace Fm3
