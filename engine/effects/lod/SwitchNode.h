#pragma once

#include "engine/scene/graph/Node.h"

#include <cstdint>

namespace Fm3
{

// A node that draws exactly one of its children, the active one, or none.
// Its world update still updates every child, as a node does.
class SwitchNode : public Node
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr std::int32_t NoActiveChild = -1;

    SwitchNode(int capacity = 1, int growBy = 1);
    ~SwitchNode() override;

    std::int32_t GetActiveChild() const { return activeChild; }
    void SetActiveChild(std::int32_t index) { activeChild = index; }

    // Picks into the active child only, when the ray meets the node's bound.
    void DoPick(const Ray& ray, Array<PickRecord*>& results) override;
    // Culls and draws the active child alone (a node effect still draws the
    // node through the renderer, which comes back here for the child).
    void Draw(Renderer* renderer, bool flag) override;

    // Stream form after the Node part: int32 active child.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    std::int32_t activeChild;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SwitchNode)
