/*
 * Runs a triangle budget once per world update. The children are updated first, which lets each
 * level-of-detail child choose its level, and the triangles of the chosen levels are summed.
 * FitBudget then moves children to coarser levels until the sum fits. Selective children only
 * choose in the first pass. Their active level is updated last, so a level that the budget has
 * stepped away from is not updated for nothing. The order count, fit, update has to stay as it is.
 */
#include "engine/effects/lod/PolyBudgetNode.h"

#include "engine/effects/lod/SkinningDlodNode.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PolyBudgetNode, "Fm3.PolyBudgetNode", Node)
FM3_IMPLEMENT_FACTORY_WITH(PolyBudgetNode, new PolyBudgetNode(1, 1))

namespace
{

DlodNode* AsLevels(Spatial* spatial)
{
    return spatial && spatial->IsKindOf(DlodNode::ClassType()) ? static_cast<DlodNode*>(spatial) : nullptr;
}

int LevelPolygons(DlodNode* node, int level)
{
    Pointer<Spatial> child = node->GetChild(level);
    return PolyBudgetNode::CountPolygons(child);
}

} // namespace

PolyBudgetNode::PolyBudgetNode(int capacity, int growBy) : Node(capacity, growBy), budget(NoBudget)
{
}

PolyBudgetNode::~PolyBudgetNode() = default;

int PolyBudgetNode::CountPolygons(Spatial* spatial)
{
    if (!spatial)
        return 0;
    // An empty slot counts 0, so the recursion below needs no test of its own.
    if (spatial->IsKindOf(Node::ClassType()))
    {
        Node* node = static_cast<Node*>(spatial);
        int sum = 0;
        for (int i = 0; i < node->GetQuantity(); ++i)
        {
            Pointer<Spatial> child = node->GetChild(i);
            sum += CountPolygons(child);
        }
        return sum;
    }
    if (spatial->IsKindOf(Geometry::ClassType()))
    {
        // Three indices make one triangle, so 36 indices count as 12. A geometry without indices
        // counts 0.
        IntArray* indices = static_cast<Geometry*>(spatial)->GetIndices();
        return indices ? indices->GetQuantity() / 3 : 0;
    }
    return 0;
}

int PolyBudgetNode::CountActivePolygons(double time)
{
    int sum = 0;
    for (int i = 0; i < GetQuantity(); ++i)
    {
        Pointer<Spatial> child = GetChild(i);
        if (!child)
            continue;
        // Must come before the active child is read, because this update is what selects the
        // level.
        child->UpdateTransformsAndBounds(time, false);
        DlodNode* levels = AsLevels(child);
        // Other kinds of children are updated but add nothing to the sum, and so does a child that
        // was culled and has no active level.
        if (levels && levels->GetActiveChild() >= 0)
            sum += LevelPolygons(levels, levels->GetActiveChild());
    }
    return sum;
}

void PolyBudgetNode::ComputeWorldTransform(double time)
{
    // Handles this node's own transformation only; the children get their update in
    // CountActivePolygons.
    Spatial::ComputeWorldTransform(time);
    FitBudget(CountActivePolygons(time));
    for (int i = 0; i < GetQuantity(); ++i)
    {
        Pointer<Spatial> child = GetChild(i);
        if (!child || !child->IsKindOf(SelectiveUpdateDlodNode::ClassType()))
            continue;
        auto* selective = static_cast<SelectiveUpdateDlodNode*>(child.Get());
        if (selective->GetActiveChild() >= 0)
            selective->UpdateActiveChild(time);
    }
}

// Takes one step per child and pass, in child order. With budget 1000 and two children at 800 and
// 600 triangles whose next levels have 400 and 300, the first step gives 1400 - 800 + 400 = 1000.
// That fits, so the second child keeps its level.
void PolyBudgetNode::FitBudget(int count)
{
    if (budget >= count)
        return;
    bool stepped = true;
    // Ends even if the budget cannot be met: each step raises a level index that has an upper
    // limit, and a pass without a step stops the loop.
    while (stepped && count > budget)
    {
        stepped = false;
        for (int i = 0; i < GetQuantity(); ++i)
        {
            Pointer<Spatial> child = GetChild(i);
            DlodNode* levels = AsLevels(child);
            if (!levels)
                continue;
            const int level = levels->GetActiveChild();
            // The last child of a skinning node is no level.
            const int coarsest =
                levels->GetQuantity() - (levels->IsKindOf(SkinningDlodNode::ClassType()) ? 2 : 1);
            if (level < 0 || level >= coarsest)
                continue;
            count = count - LevelPolygons(levels, level) + LevelPolygons(levels, level + 1);
            levels->SetActiveChild(level + 1);
            stepped = true;
            if (budget >= count)
                return;
        }
    }
}

void PolyBudgetNode::Load(Stream& stream, StreamLink* record)
{
    Node::Load(stream, record);
    std::int32_t value = NoBudget;
    stream.ReadValue4(value);
    budget = value;
}

void PolyBudgetNode::Save(Stream& stream)
{
    Node::Save(stream);
    stream.WriteValue4(budget);
}

int PolyBudgetNode::GetMemorySize() const
{
    return Node::GetMemorySize() + static_cast<int>(sizeof(PolyBudgetNode) - sizeof(Node));
}

int PolyBudgetNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 4 bytes are the int32 budget that Save writes.
    return Node::GetStreamSize(version) + 4;
}

} // namespace Fm3
