#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/graph/Transformation.h"
#include "engine/scene/render/RenderStateStack.h"

namespace Fm3
{

class BoundingVolume;
class Camera;
class Effect;
class GlobalState;
class Light;
class Node;
class PickRecord;
class Ray;
class Renderer;
class SoundRenderer;
class StatisticsTimer;

using GlobalStateStack = RenderStateStack<GlobalState>;
using LightStack = RenderStateStack<Light>;

// A placed object of the scene graph: a local and a world transformation, a
// world bound, the global states, lights and effects attached to it, and its
// parent node. Updates run from the root down (transformations) and back up
// (bounds); drawing culls against the renderer's camera.
class Spatial : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ~Spatial() override;

    // Names the profiling timer too (after the object's address when empty).
    void SetName(const String& newName) override;
    // This object and its controllers, then the world bound, the states, the
    // lights and the active effect.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // Camera-dependent controller work. A node passes the call on only to the
    // parts of its subtree that have something to do: a class that does
    // camera work of its own in an override must say so with
    // SetOwnCameraWork, or its object is left out once its parent has seen
    // that nothing below it needs the camera.
    virtual void UpdateForCamera(Camera* camera);
    // The active effect becomes the first effect the renderer supports (it
    // keeps its value when none is); then the active effect prepares its
    // textures with the renderer. The same walk binds the sound scene
    // objects to the sound renderer (null for none), which the scene graph
    // only passes on.
    virtual void SelectEffect(Renderer* renderer, SoundRenderer* sound);
    // Appends the effect (null leaves an empty slot); a shader effect moves in
    // front of every other kind of effect, behind the shader effects attached
    // before it.
    virtual void AttachEffect(Effect* effect);
    // Hands the global states and lights on the path from the root to every
    // geometry below. The entry call passes null for both; the recursion
    // passes the stacks it built.
    virtual void UpdateRenderStateStacks(GlobalStateStack* stacks, LightStack* lightStack);
    // Appends a record for every hit of a world-space ray; nothing is hit here.
    virtual void DoPick(const Ray& ray, Array<PickRecord*>& results);
    // Controllers of the object, its states and its lights; then the world
    // transformation unless worldIsCurrent.
    virtual void ComputeWorldTransform(double time);
    virtual void ComputeWorldBound() = 0;
    virtual void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) = 0;
    // Moves the profiling timer under the new parent's timer. Nodes call it.
    virtual void SetParent(Spatial* newParent);
    // Draws the object; the flag is passed on unchanged to the children.
    virtual void Draw(Renderer* renderer, bool flag) = 0;

    // The world update of this object and its subtree: transformations
    // parent before child, bounds child before parent. The initiator, the
    // root of what changed, also refreshes the bounds of its ancestors.
    void UpdateTransformsAndBounds(double time, bool initiator);
    void RefreshBoundsToRoot();
    void UpdateBoundToRoot();

    // Culls the object against the renderer's camera and draws it when it
    // is visible; the camera's plane mask is the same afterwards. Nothing is
    // drawn while the renderer has no camera.
    void CullAndDraw(Renderer* renderer, bool flag);

    // At most one state per kind: a state of a kind already present takes
    // that state's place.
    void SetGlobalState(GlobalState* state);
    GlobalState* GetGlobalState(int kind) const;
    void RemoveGlobalState(int kind);
    void RemoveAllGlobalStates();
    int GetGlobalStateCount() const;
    // The i-th state from the head (the most recently added); null past the end.
    GlobalState* GetGlobalStateAt(int i) const;

    // A light is listed once; the head is the most recently attached.
    void AttachLight(Light* light);
    void DetachAllLights();
    int GetLightCount() const;
    Light* GetLightAt(int i) const;

    int GetEffectCount() const { return effects.GetQuantity(); }
    Effect* GetEffect(int i) const;
    // Empties the effect list; the active effect stays.
    void RemoveAllEffects();
    Effect* GetActiveEffect() const { return activeEffect; }
    void SetActiveEffect(Effect* effect);

    // Attaches this object to node; when it already has a parent it is first
    // detached with detachFirst, else nothing changes and 0 is returned. The
    // slot index otherwise; 0 for a null node.
    int AttachTo(Node* node, bool detachFirst);
    void Detach();
    Spatial* GetParent() const { return parent; }

    // One line per object: depth copies of indent, the name and a newline;
    // a node's children follow at depth + 1.
    String DumpTree(char indent, int depth) const;

    BoundingVolume* GetWorldBound() const { return worldBound; }
    // A null bound is refused: every spatial object keeps one.
    void SetWorldBound(BoundingVolume* bound);
    StatisticsTimer* GetProfilingTimer() const { return profilingTimer; }

    // Asking for cache lines ahead of a walk (the world update, or with
    // forDraw the culling walk and the draw path); nothing else changes.
    // FetchLines asks for the object's own lines; FetchParts, once those
    // have arrived, for the lines of the parts it points to (its bounds, its
    // timer, a node's child list); FetchFirstChildren, once a node's child
    // list has arrived, for the own lines of its first children.
    static void FetchLines(const Spatial* object, bool forDraw);
    virtual void FetchParts(bool forDraw) const;
    virtual void FetchFirstChildren(bool forDraw) const;

    // Whether the camera pass may have something to do at this object or
    // below it, as far as the last pass that reached it found out.
    bool NeedsCameraPass() const { return HasControllers() || ownCameraWork || subtreeCameraWork; }

protected:
    Spatial();

    void SetOwnCameraWork(bool work);

    void PushStatesAndLights(GlobalStateStack* stacks, LightStack* lightStack) const;
    void PopStatesAndLights(GlobalStateStack* stacks, LightStack* lightStack) const;
    // The states and lights of the root, then of each object down to this
    // one.
    void PushFromRoot(GlobalStateStack* stacks, LightStack* lightStack) const;

private:
    struct StateNode
    {
        Pointer<GlobalState> state;
        StateNode* next;
    };
    struct LightNode
    {
        Pointer<Light> light;
        LightNode* next;
    };

    void NameTimer();

    // The members the world update, the camera pass and the culling walk read
    // of every object come first and together, so that they share a cache
    // line; the transformations follow, the rest after them.
protected:
    Pointer<BoundingVolume> worldBound;
    Spatial* parent;

private:
    Pointer<Effect> activeEffect;
    StateNode* globalStates;
    LightNode* lights;

protected:
    // What the camera pass found below a node (see Node::UpdateForCamera) and
    // the structure generation it was found at.
    std::uint64_t cameraPassGeneration;

public:
    // Set from outside (a physics body, say): the world update leaves world alone.
    bool worldIsCurrent;
    // A node keeps its world bound instead of rebuilding it from its children.
    bool worldBoundIsCurrent;
    // The object and its subtree are not drawn.
    bool forceCull;
    // Drawn without testing the bound against the camera; not saved.
    bool neverCull;

protected:
    bool ownCameraWork;
    bool subtreeCameraWork;
    StatisticsTimer* profilingTimer;

public:
    Transformation local;
    Transformation world;

private:
    Array<Pointer<Effect>> effects;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Spatial)
