#include "engine/scene/graph/Node.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/render/Renderer.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Node, "Fm3.Node", Spatial)
FM3_IMPLEMENT_FACTORY_WITH(Node, new Node(1, 1))

namespace
{

// The world update and the culling walk visit children that lie far apart in
// memory. While child i is handled, the own lines of child i + 4, the parts
// of child i + 2 and the first children of child i + 1 are asked for, each
// step reading only what an earlier one asked for; it changes nothing else.
// (The camera pass does too little per child to gain from it.)
constexpr int LinesAhead = 4;
constexpr int PartsAhead = 2;

void FetchAheadOf(const Pointer<Spatial>* children, int count, int i, bool forDraw)
{
    if (i == 0)
    {
        for (int j = 0; j < count && j < LinesAhead; ++j)
        {
            if (const Spatial* child = children[j])
                Spatial::FetchLines(child, forDraw);
        }
        for (int j = 0; j < count && j < PartsAhead; ++j)
        {
            if (const Spatial* child = children[j])
                child->FetchParts(forDraw);
        }
    }
    if (i + LinesAhead < count)
    {
        if (const Spatial* child = children[i + LinesAhead])
            Spatial::FetchLines(child, forDraw);
    }
    if (i + PartsAhead < count)
    {
        if (const Spatial* child = children[i + PartsAhead])
            child->FetchParts(forDraw);
    }
    if (i + 1 < count)
    {
        if (const Spatial* child = children[i + 1])
            child->FetchFirstChildren(forDraw);
    }
}

} // namespace

Node::Node(int capacity, int growBy) : children(capacity, growBy), usedChildCount(0)
{
}

Node::~Node()
{
    for (int i = 0; i < children.GetQuantity(); ++i)
        DetachChildAt(i);
}

int Node::AttachChild(Spatial* child)
{
    if (!child)
        return -1;
    child->SetParent(this);
    ++usedChildCount;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (!children[i])
        {
            children[i] = child;
            return i;
        }
    }
    // An array that may not grow would overwrite its last child (or store
    // nothing at all) and leave that child with a parent that no longer holds
    // it: a node makes room for every child it is given.
    if (children.GetQuantity() >= children.GetMaxQuantity() && children.GetGrowBy() <= 0)
        children.SetCapacity(children.GetQuantity() + 1, true);
    children.Append(Pointer<Spatial>(child));
    return children.GetQuantity() - 1;
}

int Node::DetachChild(Spatial* child)
{
    if (!child)
        return -1;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i] == child)
        {
            child->SetParent(nullptr);
            --usedChildCount;
            // The slot may hold the last reference: the child is not touched
            // after this.
            children[i] = nullptr;
            return i;
        }
    }
    return -1;
}

Pointer<Spatial> Node::DetachChildAt(int i)
{
    if (i < 0 || i >= children.GetQuantity())
        return Pointer<Spatial>();
    Pointer<Spatial> child = children[i];
    if (child)
    {
        child->SetParent(nullptr);
        --usedChildCount;
        children[i] = nullptr;
    }
    return child;
}

Pointer<Spatial> Node::GetChild(int i) const
{
    if (i < 0 || i >= children.GetQuantity())
        return Pointer<Spatial>();
    return children[i];
}

Pointer<Spatial> Node::SetChild(int i, Spatial* child)
{
    if (i < 0)
        return Pointer<Spatial>();
    if (i >= children.GetQuantity())
    {
        if (!child)
            return Pointer<Spatial>();
        child->SetParent(this);
        if (i >= children.GetMaxQuantity() && children.GetGrowBy() <= 0)
            children.SetCapacity(i + 1, true); // see AttachChild
        children.SetElement(i, Pointer<Spatial>(child));
        ++usedChildCount;
        return Pointer<Spatial>();
    }
    Pointer<Spatial> old = children[i];
    if (old)
    {
        old->SetParent(nullptr);
        --usedChildCount;
    }
    if (child)
    {
        child->SetParent(this);
        ++usedChildCount;
    }
    children[i] = child;
    return old;
}

Pointer<Spatial> Node::FindChildByPath(const Array<String>& path, int depth)
{
    const int n = path.GetQuantity();
    if (depth == n)
        return Pointer<Spatial>(this);
    if (depth < 0 || depth > n || usedChildCount == 0)
        return Pointer<Spatial>();
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        Spatial* child = children[i];
        if (!child || child->GetName() != path[depth])
            continue;
        if (child->GetType()->InheritsFrom(&Node::ClassType()))
            return static_cast<Node*>(child)->FindChildByPath(path, depth + 1);
        return depth + 1 == n ? Pointer<Spatial>(child) : Pointer<Spatial>();
    }
    return Pointer<Spatial>();
}

Pointer<Spatial> Node::FindChild(const String& name)
{
    Array<String> path(1, 1);
    path.Append(name);
    return FindChildByPath(path, 0);
}

Pointer<Spatial> Node::FindGrandchild(const String& name, const String& childName)
{
    Array<String> path(2, 1);
    path.Append(name);
    path.Append(childName);
    return FindChildByPath(path, 0);
}

Object* Node::FindObjectNamed(const String& objectName)
{
    if (Object* found = Spatial::FindObjectNamed(objectName))
        return found;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (!children[i])
            continue;
        if (Object* found = children[i]->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

void Node::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Spatial::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i])
            children[i]->CollectObjectsNamed(objectName, found);
    }
}

// --- Stream -----------------------------------------------------------------

void Node::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    for (int i = 0; i < children.GetQuantity(); ++i)
        DetachChildAt(i);
    int capacity = 0;
    std::int32_t growBy = 0;
    std::int32_t quantity = 0;
    // The capacity is checked against the bytes left: each slot has a link.
    stream.ReadCount(capacity, 4);
    stream.ReadValue4(growBy);
    stream.ReadValue4(quantity);
    children = Array<Pointer<Spatial>>(capacity, growBy >= 0 ? growBy : children.GetGrowBy());
    for (int i = 0; i < capacity; ++i)
    {
        std::uint32_t id = 0;
        stream.ReadValue4(id);
        record->AddId(id);
    }
}

namespace
{

// Whether target is the object or lies below it, through the child slots
// linked so far.
bool Reaches(const Spatial* object, const Spatial* target)
{
    if (object == target)
        return true;
    if (!object->GetType()->InheritsFrom(&Node::ClassType()))
        return false;
    const Node* node = static_cast<const Node*>(object);
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Pointer<Spatial> child = node->GetChild(i);
        if (child && Reaches(child, target))
            return true;
    }
    return false;
}

} // namespace

void Node::Link(Stream& stream, StreamLink* record)
{
    Spatial::Link(stream, record);
    const int capacity = children.GetMaxQuantity();
    for (int i = 0; i < capacity; ++i)
    {
        Object* object = stream.GetLinkedObject(record->GetNextId());
        if (!object || !object->GetType()->InheritsFrom(&Spatial::ClassType()))
            continue;
        // A damaged stream must not make a node its own descendant: every
        // tree walk would recurse without end.
        Spatial* child = static_cast<Spatial*>(object);
        if (!Reaches(child, this))
            SetChild(i, child);
    }
}

bool Node::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Spatial::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i])
            children[i]->Register(stream, this, streamName);
    }
    return true;
}

void Node::Save(Stream& stream)
{
    Spatial::Save(stream);
    const int capacity = children.GetMaxQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(capacity));
    stream.WriteValue4(static_cast<std::int32_t>(children.GetGrowBy()));
    stream.WriteValue4(static_cast<std::int32_t>(children.GetQuantity()));
    for (int i = 0; i < capacity; ++i)
        stream.WriteLink(i < children.GetQuantity() ? children[i].Get() : nullptr);
}

int Node::GetMemorySize() const
{
    return Spatial::GetMemorySize() + static_cast<int>(sizeof(Node) - sizeof(Spatial)) +
           children.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<Spatial>));
}

int Node::GetStreamSize(const StreamFormatVersion& version) const
{
    return Spatial::GetStreamSize(version) + 12 + 4 * children.GetMaxQuantity();
}

// --- Tree operations ----------------------------------------------------------

void Node::UpdateForCamera(Camera* camera)
{
    // A subtree found without controllers or camera work of its own is
    // passed over until a controller list or a parent link changes anywhere.
    const std::uint64_t generation = GetStructureGeneration();
    if (cameraPassGeneration == generation && !subtreeCameraWork)
        return;
    Spatial::UpdateForCamera(camera);
    bool work = HasControllers() || ownCameraWork;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        Spatial* child = children[i];
        if (!child)
            continue;
        child->UpdateForCamera(camera);
        work = work || child->NeedsCameraPass();
    }
    // What changed during the pass is looked at again in the next one.
    cameraPassGeneration = generation;
    subtreeCameraWork = work;
}

void Node::SelectEffect(Renderer* renderer, SoundRenderer* sound)
{
    Spatial::SelectEffect(renderer, sound);
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i])
            children[i]->SelectEffect(renderer, sound);
    }
}

void Node::DoPick(const Ray& ray, Array<PickRecord*>& results)
{
    if (!worldBound->TestIntersection(ray))
        return;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i])
            children[i]->DoPick(ray, results);
    }
}

void Node::ComputeWorldTransform(double time)
{
    Spatial::ComputeWorldTransform(time);
    // The list is read again for every child: an update may change it.
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        FetchAheadOf(children.GetArray(), children.GetQuantity(), i, false);
        if (Spatial* child = children.GetArray()[i])
            child->UpdateTransformsAndBounds(time, false);
    }
}

void Node::ComputeWorldBound()
{
    if (worldBoundIsCurrent)
        return;
    bool first = true;
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        Spatial* child = children[i];
        if (!child)
            continue;
        if (first)
            worldBound->CopyFrom(child->GetWorldBound());
        else
            worldBound->GrowToContain(child->GetWorldBound());
        first = false;
    }
}

void Node::GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack)
{
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i])
            children[i]->UpdateRenderStateStacks(stacks, lightStack);
    }
}

void Node::Draw(Renderer* renderer, bool flag)
{
    if (GetActiveEffect())
    {
        renderer->DrawNode(this);
        return;
    }
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        FetchAheadOf(children.GetArray(), children.GetQuantity(), i, true);
        if (Spatial* child = children.GetArray()[i])
            child->CullAndDraw(renderer, flag);
    }
}

void Node::FetchParts(bool forDraw) const
{
    Spatial::FetchParts(forDraw);
    if (children.GetQuantity() > 0)
        __builtin_prefetch(children.GetArray());
}

void Node::FetchFirstChildren(bool forDraw) const
{
    const int count = children.GetQuantity();
    for (int i = 0; i < count && i < PartsAhead; ++i)
    {
        if (const Spatial* child = children.GetArray()[i])
            FetchLines(child, forDraw);
    }
}

} // namespace Fm3
