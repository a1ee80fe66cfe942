/*
 * Splits the update of a level-of-detail node into a choice and the work that follows from it.
 * SelectVisibleLevel places the node, picks a level and tests the model bound against the camera;
 * UpdateActiveChild then updates that one level. Under a budget parent the node stops after the
 * choice, and the parent calls UpdateActiveChild once the levels are final. The model bound is
 * streamed as a link, whose id is read in Load and resolved in Link.
 */
#include "engine/effects/lod/SelectiveUpdateDlodNode.h"

#include "engine/effects/lod/PolyBudgetNode.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/camera/Camera.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SelectiveUpdateDlodNode, "Fm3.SelectiveUpdateDlodNode", DlodNode)
FM3_IMPLEMENT_FACTORY_WITH(SelectiveUpdateDlodNode, new SelectiveUpdateDlodNode(1, 1))

SelectiveUpdateDlodNode::SelectiveUpdateDlodNode(int capacity, int growBy) : DlodNode(capacity, growBy)
{
}

SelectiveUpdateDlodNode::~SelectiveUpdateDlodNode() = default;

void SelectiveUpdateDlodNode::SetModelBound(BoundingVolume* bound)
{
    modelBound = bound;
}

void SelectiveUpdateDlodNode::ComputeModelBound()
{
    bool first = true;
    for (int i = 0; i < GetQuantity(); ++i)
    {
        Pointer<Spatial> child = GetChild(i);
        if (!child)
            continue;
        // Identity goes in before the bound is computed; otherwise the child's last world
        // placement would enter the model bound.
        child->world.MakeIdentity();
        child->ComputeWorldBound();
        BoundingVolume* bound = child->GetWorldBound();
        if (first)
        {
            // Growing the child's own bound would change the child, so the union starts from a
            // copy. If the copy fails, the model bound and centre keep their former values.
            Pointer<Object> copy = bound->Copy();
            if (!copy || !copy->IsKindOf(BoundingVolume::ClassType()))
                return;
            modelBound = static_cast<BoundingVolume*>(copy.Get());
            modelCenter = bound->GetCenter();
            first = false;
        }
        else
        {
            modelBound->GrowToContain(bound);
            // The midpoint is taken child by child, so child order matters: centres at 0, 4 and 8
            // give 2 and then 5.
            modelCenter = 0.5f * (modelCenter + bound->GetCenter());
        }
    }
}

// Looks at the direct parent only; a budget node further up does not count.
bool SelectiveUpdateDlodNode::HasBudgetParent() const
{
    return GetParent() && GetParent()->IsKindOf(PolyBudgetNode::ClassType());
}

bool SelectiveUpdateDlodNode::SelectVisibleLevel(double time)
{
    if (!camera)
        return false;
    // The world transformation must be current before the bound is carried into world space with
    // it.
    Spatial::ComputeWorldTransform(time);
    SelectLevelOfDetail(camera);
    if (activeChild < 0 || !GetChild(activeChild))
        return false;
    // A node whose bound was never computed nor loaded has nothing to test:
    // it counts as visible.
    if (!modelBound)
        return true;
    modelBound->TransformBy(world, worldBound);
    const std::uint32_t planes = camera->GetActivePlanes();
    // The test runs with all plane bits set and the former set is put back afterwards, so it
    // neither depends on the caller's planes nor changes them.
    camera->SetActivePlanes(~0u);
    const bool culled = camera->IsCulled(worldBound);
    camera->SetActivePlanes(planes);
    if (culled)
    {
        // Without an active child, a budget parent counts no triangles for this node and skips its
        // update.
        activeChild = NoActiveChild;
        return false;
    }
    return true;
}

void SelectiveUpdateDlodNode::ComputeWorldTransform(double time)
{
    if (SelectVisibleLevel(time) && !HasBudgetParent())
        UpdateActiveChild(time);
}

void SelectiveUpdateDlodNode::ComputeWorldBound()
{
    if (camera || !modelBound)
        return;
    modelBound->TransformBy(world, worldBound);
}

void SelectiveUpdateDlodNode::UpdateActiveChild(double time)
{
    // Callers make sure the index is not negative, but the slot may be empty, since a budget step
    // does not look into it.
    if (Pointer<Spatial> child = GetChild(activeChild))
        child->UpdateTransformsAndBounds(time, false);
}

void SelectiveUpdateDlodNode::Load(Stream& stream, StreamLink* record)
{
    DlodNode::Load(stream, record);
    std::uint32_t id = 0;
    // Read even without a record, so that the stream moves past the id.
    stream.ReadValue4(id);
    if (record)
        record->AddId(id);
}

void SelectiveUpdateDlodNode::Link(Stream& stream, StreamLink* record)
{
    DlodNode::Link(stream, record);
    if (!record)
        return;
    // Ids come back in the order Load added them, so the base class must take its own first. A
    // target that is no bounding volume leaves the model bound null.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    modelBound = target && target->IsKindOf(BoundingVolume::ClassType())
                     ? static_cast<BoundingVolume*>(target)
                     : nullptr;
}

bool SelectiveUpdateDlodNode::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!DlodNode::Register(stream, owner, streamName))
        return false;
    if (modelBound)
        modelBound->Register(stream, this, streamName);
    return true;
}

void SelectiveUpdateDlodNode::Save(Stream& stream)
{
    DlodNode::Save(stream);
    stream.WriteLink(modelBound.Get());
}

int SelectiveUpdateDlodNode::GetMemorySize() const
{
    return DlodNode::GetMemorySize() + static_cast<int>(sizeof(SelectiveUpdateDlodNode) - sizeof(DlodNode));
}

int SelectiveUpdateDlodNode::GetStreamSize(const StreamFormatVersion& version) const
{
    return DlodNode::GetStreamSize(version) + 4;
}

} // namespace Fm3
