#pragma once

#include "engine/effects/lod/SelectiveUpdateDlodNode.h"

namespace Fm3
{

// A selective level-of-detail node for skinned models. Its last child is no
// level: it holds what every skinned level depends on, is updated whenever
// the node is visible, before the active level, and is never selected (its
// range is empty) nor stepped to by a budget.
class SkinningDlodNode : public SelectiveUpdateDlodNode
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SkinningDlodNode(int capacity = 1, int growBy = 1);
    ~SkinningDlodNode() override;

    // The model bound and centre, then the last child's range [F, F) with F
    // the largest finite float.
    void ComputeModelBound() override;
    void ComputeWorldTransform(double time) override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SkinningDlodNode)
