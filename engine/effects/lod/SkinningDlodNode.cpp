/*
 * Adds a shared last child to the selective update: it is updated ahead of the active level and
 * kept out of distance selection.
 */
#include "engine/effects/lod/SkinningDlodNode.h"

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SkinningDlodNode, "Fm3.SkinningDlodNode", SelectiveUpdateDlodNode)
FM3_IMPLEMENT_FACTORY_WITH(SkinningDlodNode, new SkinningDlodNode(1, 1))

SkinningDlodNode::SkinningDlodNode(int capacity, int growBy) : SelectiveUpdateDlodNode(capacity, growBy)
{
}

SkinningDlodNode::~SkinningDlodNode() = default;

void SkinningDlodNode::ComputeModelBound()
{
    SelectiveUpdateDlodNode::ComputeModelBound();
    if (GetQuantity() > 0)
        SetModelDistance(GetQuantity() - 1, FLT_MAX, FLT_MAX);
}

void SkinningDlodNode::ComputeWorldTransform(double time)
{
    if (!SelectVisibleLevel(time))
        return;
    // The index is valid because a visible level implies at least one child. A budget parent
    // updates only the active level, so this update cannot be left to it.
    if (Pointer<Spatial> shared = GetChild(GetQuantity() - 1))
        shared->UpdateTransformsAndBounds(time, false);
    if (!HasBudgetParent())
        UpdateActiveChild(time);
}

} // namespace Fm3
