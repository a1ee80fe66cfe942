/*
 * Keeps an object's controllers in a singly linked list and updates, searches, streams and frees
 * them. Attaching, detaching and loading also raise a program-wide generation count, which tells
 * tree walks that what they remembered is out of date. Loading takes two steps: Load makes one
 * empty node per saved id, and Link later fills each node or removes it. Between the two a node
 * may hold no controller, which is why several walks test for that.
 */
#include "engine/scene/graph/SceneObject.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/animation/Controller.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SceneObject, "Fm3.SceneObject", Object)

// Starts above the generation a fresh spatial object remembers, so its first
// walk is a full one.
std::atomic<std::uint64_t> SceneObject::structureGeneration{1};
FM3_IMPLEMENT_FACTORY(SceneObject)

SceneObject::SceneObject() : controllers(nullptr)
{
}

SceneObject::~SceneObject()
{
    DetachAllControllers();
}

void SceneObject::AttachController(Controller* c)
{
    if (!c || IsKindOf(Controller::ClassType()))
        return;
    for (ControllerNode* node = controllers; node; node = node->next)
    {
        if (node->controller == c)
            return;
    }
    c->SetObject(this);
    // The new node takes the old head as its successor: after attaching A and then B the list
    // reads B, A.
    controllers = new ControllerNode{Pointer<Controller>(c), controllers};
    NoteStructureChange();
}

void SceneObject::DetachController(Controller* c)
{
    if (!c)
        return;
    // Trails node by one step and is null only while node is the head, which decides below which
    // pointer is relinked.
    ControllerNode* previous = nullptr;
    for (ControllerNode* node = controllers; node; previous = node, node = node->next)
    {
        if (node->controller == c)
        {
            // The target is cleared while the node still holds its reference; after the delete c
            // may be gone.
            c->SetObject(nullptr);
            (previous ? previous->next : controllers) = node->next;
            delete node; // gives the reference back
            NoteStructureChange();
            return;
        }
    }
}

void SceneObject::DetachAllControllers()
{
    // One count covers the whole removal, and an empty list leaves the generation alone.
    if (controllers)
        NoteStructureChange();
    while (controllers)
    {
        ControllerNode* node = controllers;
        controllers = node->next;
        if (node->controller)
            node->controller->SetObject(nullptr);
        delete node;
    }
}

Controller* SceneObject::GetController(int i) const
{
    // Without this test a negative index would skip the loop below and return the head.
    if (i < 0)
        return nullptr;
    ControllerNode* node = controllers;
    for (; node && i > 0; --i)
        node = node->next;
    return node ? node->controller.Get() : nullptr;
}

int SceneObject::GetControllerCount() const
{
    int count = 0;
    for (const ControllerNode* node = controllers; node; node = node->next)
        ++count;
    return count;
}

bool SceneObject::UpdateControllerList(double applicationTime)
{
    bool updated = false;
    for (ControllerNode* node = controllers; node;)
    {
        // The successor is read first, so that the walk does not touch this node again after the
        // update, which could have detached the controller and freed the node.
        ControllerNode* next = node->next;
        // The result is only collected: the remaining controllers are still updated after one has
        // answered true.
        if (node->controller && node->controller->Update(applicationTime))
            updated = true;
        node = next;
    }
    return updated;
}

bool SceneObject::UpdateControllerListForCamera(Camera* camera)
{
    bool updated = false;
    for (ControllerNode* node = controllers; node;)
    {
        ControllerNode* next = node->next;
        if (node->controller && node->controller->UpdateForCamera(camera))
            updated = true;
        node = next;
    }
    return updated;
}

Object* SceneObject::FindObjectNamed(const String& objectName)
{
    // The base search comes first, then the controllers from the head; the first match ends the
    // search.
    if (Object* found = Object::FindObjectNamed(objectName))
        return found;
    for (ControllerNode* node = controllers; node; node = node->next)
    {
        if (!node->controller)
            continue;
        if (Object* found = node->controller->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

void SceneObject::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Object::CollectObjectsNamed(objectName, found);
    for (ControllerNode* node = controllers; node; node = node->next)
    {
        if (node->controller)
            node->controller->CollectObjectsNamed(objectName, found);
    }
}

void SceneObject::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    if (!stream.ReadCount(count, 4))
        return;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        // A failed read ends the load before the id is recorded or its node made, so the two stay
        // in step.
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
        // Pushed at the head: linking walks the list head first while the
        // ids come back in saved order, which restores the saved order.
        controllers = new ControllerNode{Pointer<Controller>(), controllers};
        NoteStructureChange();
    }
}

void SceneObject::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    // A controller carries no controllers (attaching refuses them too): a
    // damaged stream must not make a controller list itself or another one,
    // or the naming searches would run in a circle. Its ids are still taken.
    const bool isController = IsKindOf(Controller::ClassType());
    for (ControllerNode* node = controllers; node; node = node->next)
    {
        if (node->controller)
            continue; // attached after the load
        // An id is taken for each empty node even when its object is then refused: the ids come
        // back in load order, and skipping one would shift the links read after it, those of
        // derived classes included.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(Controller::ClassType()) && !isController)
            node->controller = static_cast<Controller*>(target);
    }
    // A link that names no controller (a damaged stream) leaves no node.
    ControllerNode* previous = nullptr;
    // previous moves past kept nodes only: with A, an empty node and B it stays at A while the
    // empty node goes, and A then leads to B.
    for (ControllerNode* node = controllers; node;)
    {
        ControllerNode* next = node->next;
        if (!node->controller)
        {
            (previous ? previous->next : controllers) = next;
            delete node;
        }
        else
        {
            previous = node;
        }
        node = next;
    }
}

bool SceneObject::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    for (ControllerNode* node = controllers; node; node = node->next)
    {
        if (node->controller)
            node->controller->Register(stream, this, streamName);
    }
    return true;
}

void SceneObject::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(GetControllerCount()));
    for (ControllerNode* node = controllers; node; node = node->next)
        stream.WriteLink(node->controller.Get());
}

int SceneObject::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(controllers)) +
           GetControllerCount() * static_cast<int>(sizeof(ControllerNode));
}

// Has to agree with Save: two controllers take 4 bytes for the count and 2 * 4 for the links, 12
// in all.
int SceneObject::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 4 + 4 * GetControllerCount();
}

} // namespace Fm3
