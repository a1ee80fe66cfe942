#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"

namespace Fm3
{

// The grouping object of the scene graph: a spatial object with an ordered
// array of child slots. An emptied slot stays in place and is reused by the
// next attach, so the quantity counts the slots up to the last one ever
// filled; usedChildCount counts the children. Each child's parent is the
// node whose slot holds it.
class Node : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Node(int capacity = 1, int growBy = 1);
    ~Node() override;

    // Stores the child (with a reference) in the first empty slot below the
    // quantity, else appends it; returns the slot, -1 for null. A child that
    // has another parent stays attached there too (Spatial::AttachTo detaches
    // first).
    int AttachChild(Spatial* child);
    // Empties the first slot that holds the child; its index, or -1 when the
    // child is null or not found.
    int DetachChild(Spatial* child);
    // The child of slot i, detached; null for an empty or invalid slot.
    Pointer<Spatial> DetachChildAt(int i);
    Pointer<Spatial> GetChild(int i) const;
    // The same without a reference of its own: for walks of the tree that
    // change nothing in it.
    Spatial* ChildAt(int i) const
    {
        return i < 0 || i >= children.GetQuantity() ? nullptr : children[i].Get();
    }
    // Puts the child into slot i and returns the one it held. A slot at or
    // beyond the quantity extends the array (the slots between stay empty);
    // there a null child and anywhere a negative index change nothing.
    Pointer<Spatial> SetChild(int i, Spatial* child);

    // Follows path[depth], path[depth + 1], ... through named children: the
    // first child of a name is taken, and when it is a node the search goes
    // on inside it only.
    Pointer<Spatial> FindChildByPath(const Array<String>& path, int depth);
    Pointer<Spatial> FindChild(const String& name);
    Pointer<Spatial> FindGrandchild(const String& name, const String& childName);

    int GetQuantity() const { return children.GetQuantity(); }
    int GetCapacity() const { return children.GetMaxQuantity(); }
    int GetGrowBy() const { return children.GetGrowBy(); }
    int GetUsedChildCount() const { return usedChildCount; }

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Spatial part: int32 capacity c, int32 growth
    // step, int32 quantity (ignored when loading), then c links, an empty
    // slot as a null link. A link that names no spatial object, or one that
    // would make the node its own descendant, leaves its slot empty.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    void UpdateForCamera(Camera* camera) override;
    void SelectEffect(Renderer* renderer, SoundRenderer* sound) override;
    void DoPick(const Ray& ray, Array<PickRecord*>& results) override;
    void ComputeWorldTransform(double time) override;
    // The union of the children's world bounds, unless worldBoundIsCurrent;
    // a node without children keeps its bound.
    void ComputeWorldBound() override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    // With an active effect the renderer draws the whole node; otherwise
    // each child is culled and drawn.
    void Draw(Renderer* renderer, bool flag) override;
    void FetchParts(bool forDraw) const override;
    void FetchFirstChildren(bool forDraw) const override;

private:
    Array<Pointer<Spatial>> children;
    int usedChildCount;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Node)
