#pragma once

#include "engine/scene/graph/Node.h"

#include <cstdint>

namespace Fm3
{

// A node over level-of-detail children that coarsens their chosen levels,
// child by child in passes, until the triangles of all active levels fit
// its budget. The stepping lasts until the next update, whose level
// selection starts again from the distances.
class PolyBudgetNode : public Node
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr std::int32_t NoBudget = INT32_MAX;

    PolyBudgetNode(int capacity = 1, int growBy = 1);
    ~PolyBudgetNode() override;

    std::int32_t GetBudget() const { return budget; }
    void SetBudget(std::int32_t value) { budget = value; }

    // Triangles of a subtree: index count / 3 per geometry, over every
    // child of a node, active or not.
    static int CountPolygons(Spatial* spatial);
    // Updates every child (a level-of-detail child selects its level) and
    // sums the triangles of the active levels.
    int CountActivePolygons(double time);

    // This node's own transformation, the active count, the fitting, then
    // the update of each selective child's active level.
    void ComputeWorldTransform(double time) override;
    // Steps level-of-detail children to coarser levels until the count is
    // within the budget or no child can step.
    virtual void FitBudget(int count);

    // Stream form after the Node part: int32 budget.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    std::int32_t budget;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PolyBudgetNode)
