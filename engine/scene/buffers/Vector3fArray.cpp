/*
 * Stores arrays of three-float vectors; destruction frees the data, then passes the array to the
 * renderers through their release method.
 */
#include "engine/scene/buffers/Vector3fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Vector3fArray, "Fm3.Vector3fArray", SceneObject)
FM3_IMPLEMENT_FACTORY(Vector3fArray)

Vector3fArray::Vector3fArray(int quantity, Vector3f* block, int usage) : SharedArray(quantity, block, usage)
{
}

Vector3fArray::~Vector3fArray()
{
    FreeData();
    ReleaseFromRenderers(this, &Renderer::ReleaseVector3fArray);
}

} // namespace Fm3
