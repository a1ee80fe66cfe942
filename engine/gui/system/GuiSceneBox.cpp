/*
 * Measures the extent of scene models by growing a box over their vertices. The walk goes down
 * from an object through its nodes to the geometries, and each node merges the boxes its children
 * report. An object without vertices reports no box, which keeps it from pulling the result
 * towards the origin.
 */
#include "engine/gui/system/GuiSceneBox.h"

#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/graph/Node.h"

#include <algorithm>

namespace Fm3
{

void ComputeVertexBox(int count, const Vector3f* points, Vector3f& min, Vector3f& max)
{
    // Starting from the first point rather than from zero keeps the origin out of the box: points
    // at x 3 and 5 give 3 to 5, not 0 to 5.
    min = points[0];
    max = points[0];
    for (int i = 1; i < count; ++i)
    {
        const Vector3f& p = points[i];
        min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
}

bool ComputeSceneBox(Object* object, Vector3f& min, Vector3f& max)
{
    if (!object)
        return false;
    if (object->IsKindOf(Geometry::ClassType()))
    {
        const Vector3fArray* vertices = static_cast<Geometry*>(object)->GetVertices();
        if (!vertices || vertices->GetQuantity() <= 0)
            return false;
        ComputeVertexBox(vertices->GetQuantity(), vertices->GetData(), min, max);
        return true;
    }
    if (!object->IsKindOf(Node::ClassType()))
        return false;
    Node* node = static_cast<Node*>(object);
    bool found = false;
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Vector3f childMin;
        Vector3f childMax;
        if (!ComputeSceneBox(node->GetChild(i), childMin, childMax))
            continue;
        // The first child with a box replaces min and max, since the caller's values must not
        // enter the union.
        if (!found)
        {
            min = childMin;
            max = childMax;
            found = true;
            continue;
        }
        min = Vector3f(std::min(min.x, childMin.x), std::min(min.y, childMin.y), std::min(min.z, childMin.z));
        max = Vector3f(std::max(max.x, childMax.x), std::max(max.y, childMax.y), std::max(max.z, childMax.z));
    }
    return found;
}

bool ComputeSceneBoxSize(Object* object, Vector3f& size)
{
    Vector3f min;
    Vector3f max;
    if (!ComputeSceneBox(object, min, max))
        return false;
    size = max - min;
    return true;
}

} // namespace Fm3
