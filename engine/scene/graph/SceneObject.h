#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <atomic>
#include <cstdint>

namespace Fm3
{

class Camera;
class Controller;

// The base of every scene-graph class: an engine object with a list of the
// controllers that drive it. The list holds one reference per controller; the
// head is the controller attached last. Controllers take part in name
// searches and are saved, loaded and linked with their object.
class SceneObject : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SceneObject();
    ~SceneObject() override;

    // Attaches c at the head of the list and makes this object its target.
    // Nothing for null, for a controller already attached, or when this
    // object is itself a controller.
    void AttachController(Controller* c);
    // Clears c's target and drops it from the list; nothing when absent.
    void DetachController(Controller* c);
    void DetachAllControllers();
    // The i-th controller from the head; null past the end.
    Controller* GetController(int i) const;
    int GetControllerCount() const;

    // Update every controller, head first; true when any of them answered
    // true.
    bool UpdateControllers(double applicationTime)
    {
        // Asked of every object in every world update; most have none.
        return controllers && UpdateControllerList(applicationTime);
    }
    bool UpdateControllersForCamera(Camera* camera)
    {
        // Every object of a scene is asked once per drawn frame; most have
        // no controllers.
        return controllers && UpdateControllerListForCamera(camera);
    }

    bool HasControllers() const { return controllers != nullptr; }

    // Counts the changes of any controller list and of any parent link in
    // the program, so that a walk can tell whether what it learnt about a
    // subtree in an earlier frame still holds. Loads may run on a worker
    // thread, hence the atomic.
    static std::uint64_t GetStructureGeneration()
    {
        return structureGeneration.load(std::memory_order_relaxed);
    }
    static void NoteStructureChange() { structureGeneration.fetch_add(1, std::memory_order_relaxed); }

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Object part: int32 controller count, then one
    // link per controller from the head to the tail.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    bool UpdateControllerList(double applicationTime);
    bool UpdateControllerListForCamera(Camera* camera);

    struct ControllerNode
    {
        Pointer<Controller> controller;
        ControllerNode* next;
    };

    ControllerNode* controllers;

    static std::atomic<std::uint64_t> structureGeneration;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SceneObject)
