#pragma once

#include "engine/effects/lod/DlodNode.h"

namespace Fm3
{

class BoundingVolume;

// A level-of-detail node that updates only its active level, and only while
// the node is in its camera's view, so levels that are not drawn (animated
// or skinned models) cost nothing. The view test uses the model bound,
// computed once from the children, instead of the children's bounds.
// Without a camera the node is inert.
class SelectiveUpdateDlodNode : public DlodNode
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SelectiveUpdateDlodNode(int capacity = 1, int growBy = 1);
    ~SelectiveUpdateDlodNode() override;

    // The union of the children's bounds in the node's model space, and the
    // model centre from their centres; call once the children are in place.
    // Each child's world transformation is left as identity until the next
    // update.
    virtual void ComputeModelBound();
    BoundingVolume* GetModelBound() const { return modelBound; }
    void SetModelBound(BoundingVolume* bound);

    // Without a camera nothing. Otherwise this node's own transformation,
    // the level selection and, when the active level's bound is in view,
    // the update of that level (left to a budget parent, which updates it
    // after fitting its budget); out of view no level is active.
    void ComputeWorldTransform(double time) override;
    // With a camera the update has set the bound; without one the model
    // bound is taken into world space.
    void ComputeWorldBound() override;
    void UpdateActiveChild(double time);

    // Stream form after the level-of-detail part: link of the model bound.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // Steps 1 to 5 of the update: true when the node has a camera, an
    // active level in a filled slot, and its bound is in view.
    bool SelectVisibleLevel(double time);
    bool HasBudgetParent() const;

    Pointer<BoundingVolume> modelBound;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SelectiveUpdateDlodNode)
