/*
 * Carries out the work of a single object in the scene graph: world transform and bound, inherited
 * render states and lights, choice of effect, culling, and the stream form. A world transform is
 * built from the parent's, so parents must come first; bounds are then recomputed upwards to the
 * root. States and lights travel down the tree on stacks, which an object fills before its
 * gathering and empties by the same amount after it. The state and light lists take new entries at
 * the head. Load fills them with empty nodes, which Link completes or removes, and most other code
 * here relies on every node holding an object.
 */
#include "engine/scene/graph/Spatial.h"

#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/GlobalState.h"

#include <cstdint>
#include <string>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Spatial, "Fm3.Spatial", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Spatial)

namespace
{

// The effect array and its count are saved from this version on.
const StreamFormatVersion effectsVersion(1, 2);

// Climbs from the effect's own class to the root of its type chain, so classes derived from the
// named one count too. A null effect has no chain and answers false.
bool IsShaderEffect(const Effect* effect)
{
    // The shader effects live in a library above this one, so their type is
    // recognised by name.
    for (const Rtti* type = effect ? effect->GetType() : nullptr; type; type = type->GetBase())
    {
        if (String(type->GetName()) == String("Fm3.ShaderEffect"))
            return true;
    }
    return false;
}

// The linked object when it is of the wanted class, else null: a damaged
// stream must not put a texture where a light belongs.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record)
{
    // The next id is used up whether or not the object fits, so the calls must come in the order
    // in which Load recorded the ids.
    Object* object = stream.GetLinkedObject(record->GetNextId());
    if (object && object->GetType()->InheritsFrom(&T::ClassType()))
        return static_cast<T*>(object);
    return nullptr;
}

// Whether target is the object or one of the lights reached through the light
// lists linked so far.
bool LightsReach(const Spatial* object, const Spatial* target)
{
    // A list node that is not linked yet gives a null light and is passed over. Link asks this
    // before it fills a light node, so the lists it has filled form no circle and the recursion
    // ends. If light L lists M and M lists this object, L is refused.
    if (object == target)
        return true;
    for (int i = 0; i < object->GetLightCount(); ++i)
    {
        const Spatial* light = object->GetLightAt(i);
        if (light && LightsReach(light, target))
            return true;
    }
    return false;
}

// The id is recorded whatever the read answers, so that Link finds one id for each link it asks
// for. The record must not be null here, unlike in SceneObject::Load.
void ReadId(Stream& stream, StreamLink* record)
{
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    record->AddId(id);
}

} // namespace

Spatial::Spatial()
    : worldBound(new SphereBV), parent(nullptr), globalStates(nullptr), lights(nullptr),
      cameraPassGeneration(0), worldIsCurrent(false), worldBoundIsCurrent(false), forceCull(false),
      neverCull(false), ownCameraWork(false), subtreeCameraWork(false), profilingTimer(nullptr), effects(1, 1)
{
    // Has to exist before NameTimer, which writes through the pointer without a test.
    profilingTimer = new StatisticsTimer(String());
    NameTimer();
}

Spatial::~Spatial()
{
    RemoveAllGlobalStates();
    DetachAllLights();
    // The timer is owned through a plain pointer and must be deleted by hand; the counted pointers
    // below give their references back when set to null.
    delete profilingTimer;
    profilingTimer = nullptr;
    effects.RemoveAll();
    activeEffect = nullptr;
    worldBound = nullptr;
}

// An unnamed object lends its timer its address in decimal, so the timers of unnamed objects stay
// distinct: an object at 0x1000 gets "4096".
void Spatial::NameTimer()
{
    if (GetName().GetLength() > 0)
    {
        profilingTimer->SetName(GetName());
        return;
    }
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(this));
    profilingTimer->SetName(String(address.c_str()));
}

// The base stores the name first, because NameTimer reads it back through GetName.
void Spatial::SetName(const String& newName)
{
    SceneObject::SetName(newName);
    NameTimer();
}

Object* Spatial::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    if (worldBound)
    {
        if (Object* found = worldBound->FindObjectNamed(objectName))
            return found;
    }
    // State and light nodes are read without a null test, which holds once Link has filled or
    // removed the empty nodes that Load made.
    for (StateNode* node = globalStates; node; node = node->next)
    {
        if (Object* found = node->state->FindObjectNamed(objectName))
            return found;
    }
    for (LightNode* node = lights; node; node = node->next)
    {
        if (Object* found = node->light->FindObjectNamed(objectName))
            return found;
    }
    // Of the effects only the active one is searched; those that merely sit in the array are not
    // found.
    if (activeEffect)
        return activeEffect->FindObjectNamed(objectName);
    return nullptr;
}

void Spatial::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    if (worldBound)
        worldBound->CollectObjectsNamed(objectName, found);
    for (StateNode* node = globalStates; node; node = node->next)
        node->state->CollectObjectsNamed(objectName, found);
    for (LightNode* node = lights; node; node = node->next)
        node->light->CollectObjectsNamed(objectName, found);
    if (activeEffect)
        activeEffect->CollectObjectsNamed(objectName, found);
}

// --- Stream -----------------------------------------------------------------

void Spatial::Load(Stream& stream, StreamLink* record)
{
    // The reads follow Save field for field, and the ids are recorded in the order in which Link
    // takes them: bound, states, lights, effect array, active effect.
    SceneObject::Load(stream, record);
    local.Load(stream);
    world.Load(stream);
    stream.ReadBool(forceCull);
    stream.ReadBool(worldIsCurrent);
    stream.ReadBool(worldBoundIsCurrent);
    ReadId(stream, record);

    // One empty list node per id, pushed at the head; linking fills them from
    // the head in saved order.
    int count = 0;
    stream.ReadCount(count, 4);
    for (int i = 0; i < count; ++i)
    {
        ReadId(stream, record);
        globalStates = new StateNode{Pointer<GlobalState>(), globalStates};
    }
    stream.ReadCount(count, 4);
    for (int i = 0; i < count; ++i)
    {
        ReadId(stream, record);
        lights = new LightNode{Pointer<Light>(), lights};
    }
    // An older stream goes straight on to the active effect; reading a count there would take that
    // effect's id for it.
    if (!stream.GetVersion().IsOlderThan(effectsVersion))
    {
        stream.ReadCount(count, 4);
        // This quantity also tells Link how many effect ids to take.
        effects.SetQuantity(count);
        for (int i = 0; i < count; ++i)
            ReadId(stream, record);
    }
    ReadId(stream, record);
}

void Spatial::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    // A missing or foreign bound leaves the sphere made at construction.
    if (BoundingVolume* bound = LinkedAs<BoundingVolume>(stream, record))
        worldBound = bound;
    for (StateNode* node = globalStates; node; node = node->next)
        node->state = LinkedAs<GlobalState>(stream, record);
    // A damaged stream must not make a light list reach back to this object:
    // the naming searches would run in a circle.
    for (LightNode* node = lights; node; node = node->next)
    {
        Light* light = LinkedAs<Light>(stream, record);
        if (light && !LightsReach(light, this))
            node->light = light;
    }
    // Must be the same test as in Load, or the active effect would get an id that belongs to the
    // array.
    if (!stream.GetVersion().IsOlderThan(effectsVersion))
    {
        // An effect that cannot be linked stays as an empty slot, while empty state and light
        // nodes are removed below.
        for (int i = 0; i < effects.GetQuantity(); ++i)
            effects[i] = LinkedAs<Effect>(stream, record);
    }
    activeEffect = LinkedAs<Effect>(stream, record);

    // Links that named nothing usable leave no empty list nodes behind.
    for (StateNode** link = &globalStates; *link;)
    {
        // link is the address of the pointer that leads to this node, be it the list head or the
        // previous node's next, so one assignment removes either. After a removal link stays where
        // it is, since it already leads to the following node.
        StateNode* node = *link;
        if (node->state)
        {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node;
    }
    for (LightNode** link = &lights; *link;)
    {
        LightNode* node = *link;
        if (node->light)
        {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node;
    }
}

bool Spatial::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (worldBound)
        worldBound->Register(stream, this, streamName);
    for (StateNode* node = globalStates; node; node = node->next)
        node->state->Register(stream, this, streamName);
    for (LightNode* node = lights; node; node = node->next)
        node->light->Register(stream, this, streamName);
    // A format without the effect array gets no links to its effects from Save, so they are not
    // registered for it either.
    if (!stream.GetVersion().IsOlderThan(effectsVersion))
    {
        for (int i = 0; i < effects.GetQuantity(); ++i)
        {
            if (effects[i])
                effects[i]->Register(stream, this, streamName);
        }
    }
    if (activeEffect)
        activeEffect->Register(stream, this, streamName);
    return true;
}

void Spatial::Save(Stream& stream)
{
    SceneObject::Save(stream);
    local.Save(stream);
    world.Save(stream);
    stream.WriteBool(forceCull);
    stream.WriteBool(worldIsCurrent);
    stream.WriteBool(worldBoundIsCurrent);
    stream.WriteLink(worldBound);
    stream.WriteValue4(static_cast<std::int32_t>(GetGlobalStateCount()));
    for (StateNode* node = globalStates; node; node = node->next)
        stream.WriteLink(node->state);
    stream.WriteValue4(static_cast<std::int32_t>(GetLightCount()));
    for (LightNode* node = lights; node; node = node->next)
        stream.WriteLink(node->light);
    if (!stream.GetVersion().IsOlderThan(effectsVersion))
    {
        stream.WriteValue4(static_cast<std::int32_t>(effects.GetQuantity()));
        // Empty slots are written too, so that the number of links matches the count in front of
        // them.
        for (int i = 0; i < effects.GetQuantity(); ++i)
            stream.WriteLink(effects[i]);
    }
    stream.WriteLink(activeEffect);
}

// The difference of the sizes adds just the members of this class, since the base has counted its
// own. List nodes are added, but not the states and lights they refer to.
int Spatial::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Spatial) - sizeof(SceneObject)) +
           GetGlobalStateCount() * static_cast<int>(sizeof(StateNode)) +
           GetLightCount() * static_cast<int>(sizeof(LightNode));
}

// Has to agree with Save. Besides the two transforms there are 3 bytes of flags, the bound's link,
// two counted lists and the active effect's link: with 1 state and 2 lights 3 + 4 + 8 + 12 + 4 =
// 31 bytes. From the effects version on, 3 effects add 4 + 12 = 16.
int Spatial::GetStreamSize(const StreamFormatVersion& version) const
{
    int size = SceneObject::GetStreamSize(version) + 2 * Transformation::STREAM_SIZE + 3 + 4 + 4 +
               4 * GetGlobalStateCount() + 4 + 4 * GetLightCount() + 4;
    if (!version.IsOlderThan(effectsVersion))
        size += 4 + 4 * effects.GetQuantity();
    return size;
}

// --- World update -------------------------------------------------------------

void Spatial::UpdateTransformsAndBounds(double time, bool initiator)
{
    ComputeWorldTransform(time);
    ComputeWorldBound();
    // Only the call marked as initiator climbs to the root; otherwise each object of an updated
    // subtree would recompute the whole chain above it.
    if (initiator)
        RefreshBoundsToRoot();
}

void Spatial::RefreshBoundsToRoot()
{
    // Nearest ancestor first, because a node's bound is the union of its children's and needs them
    // finished.
    for (Spatial* ancestor = parent; ancestor; ancestor = ancestor->parent)
        ancestor->ComputeWorldBound();
}

void Spatial::UpdateBoundToRoot()
{
    ComputeWorldBound();
    if (parent)
    {
        // RefreshBoundsToRoot starts above the object it is called on, so the parent's own bound
        // is computed here.
        parent->ComputeWorldBound();
        parent->RefreshBoundsToRoot();
    }
}

void Spatial::ComputeWorldTransform(double time)
{
    // The controllers run before the product below, so a change they make to the local transform
    // counts in this same update. They run even when worldIsCurrent keeps the world transform as
    // it is.
    UpdateControllers(time);
    for (StateNode* node = globalStates; node; node = node->next)
        node->state->UpdateControllers(time);
    for (LightNode* node = lights; node; node = node->next)
        node->light->UpdateControllers(time);
    if (worldIsCurrent)
        return;
    // The parent's world transform must be up to date by now; without a parent, local space is
    // world space.
    if (parent)
        world.Product(parent->world, local);
    else
        world = local;
}

// Hangs the timer under the new parent's timer, so that the tree of timers follows the tree of
// objects, and notes the change because the subtrees that walks remember have changed.
void Spatial::SetParent(Spatial* newParent)
{
    profilingTimer->SetParent(newParent ? newParent->profilingTimer : nullptr);
    parent = newParent;
    NoteStructureChange();
}

// Noted as a structure change although no list or parent link moves, so that walks look again at
// what they remembered about the subtree.
void Spatial::SetOwnCameraWork(bool work)
{
    ownCameraWork = work;
    NoteStructureChange();
}

// --- Render states, lights and effects --------------------------------------

void Spatial::PushStatesAndLights(GlobalStateStack* stacks, LightStack* lightStack) const
{
    for (StateNode* node = globalStates; node; node = node->next)
    {
        const int kind = node->state->GetStateType();
        // A kind outside the range has no stack in the array. PopStatesAndLights skips it by the
        // same test, which keeps pushes and pops balanced.
        if (kind >= 0 && kind < GlobalState::KindCount)
            stacks[kind].Push(node->state);
    }
    for (LightNode* node = lights; node; node = node->next)
        lightStack->Push(node->light);
}

void Spatial::PushFromRoot(GlobalStateStack* stacks, LightStack* lightStack) const
{
    // Up the chain first, so that the root pushes first: no list of the
    // ancestors is made (this runs several times a frame).
    if (parent)
        parent->PushFromRoot(stacks, lightStack);
    // With root R, its child A and this object B the pushes come in the order R, A, B, so the
    // state nearest to the object ends on top of its stack.
    PushStatesAndLights(stacks, lightStack);
}

// Walks the same lists again to take off as many entries as were pushed, so the lists must not
// change while GatherRenderStates runs in between.
void Spatial::PopStatesAndLights(GlobalStateStack* stacks, LightStack* lightStack) const
{
    for (StateNode* node = globalStates; node; node = node->next)
    {
        const int kind = node->state->GetStateType();
        if (kind >= 0 && kind < GlobalState::KindCount)
            stacks[kind].Pop();
    }
    for (LightNode* node = lights; node; node = node->next)
        lightStack->Pop();
}

void Spatial::UpdateRenderStateStacks(GlobalStateStack* stacks, LightStack* lightStack)
{
    if (stacks && lightStack)
    {
        // With both stacks given, the ancestors' entries are already on them; only this object's
        // go on, and they come off again before its siblings' turn.
        PushStatesAndLights(stacks, lightStack);
        GatherRenderStates(stacks, lightStack);
        PopStatesAndLights(stacks, lightStack);
        return;
    }

    // The entry call: the defaults at the bottom, then the ancestors' states
    // and lights from the root down, then this object's.
    GlobalStateStack ownStacks[GlobalState::KindCount];
    LightStack ownLights;
    // The defaults give every kind an entry even when no object on the way down sets one.
    for (int kind = 0; kind < GlobalState::KindCount; ++kind)
        ownStacks[kind].Push(GlobalState::GetDefault(kind));
    // These stacks end with the call, so nothing is popped after the gathering.
    PushFromRoot(ownStacks, &ownLights);
    GatherRenderStates(ownStacks, &ownLights);
}

// Keeps one state per kind: a state of a kind already present takes over that node, and a new kind
// goes to the head. GetGlobalState and RemoveGlobalState rely on this when they stop at the first
// match.
void Spatial::SetGlobalState(GlobalState* state)
{
    if (!state)
        return;
    const int kind = state->GetStateType();
    for (StateNode* node = globalStates; node; node = node->next)
    {
        if (node->state->GetStateType() == kind)
        {
            node->state = state;
            return;
        }
    }
    globalStates = new StateNode{Pointer<GlobalState>(state), globalStates};
}

GlobalState* Spatial::GetGlobalState(int kind) const
{
    for (StateNode* node = globalStates; node; node = node->next)
    {
        if (node->state->GetStateType() == kind)
            return node->state;
    }
    return nullptr;
}

void Spatial::RemoveGlobalState(int kind)
{
    for (StateNode** link = &globalStates; *link; link = &(*link)->next)
    {
        StateNode* node = *link;
        if (node->state->GetStateType() == kind)
        {
            *link = node->next;
            delete node;
            return;
        }
    }
}

void Spatial::RemoveAllGlobalStates()
{
    while (globalStates)
    {
        StateNode* node = globalStates;
        // The successor is read before the node that holds it is deleted.
        globalStates = node->next;
        delete node;
    }
}

int Spatial::GetGlobalStateCount() const
{
    int count = 0;
    for (StateNode* node = globalStates; node; node = node->next)
        ++count;
    return count;
}

GlobalState* Spatial::GetGlobalStateAt(int i) const
{
    StateNode* node = globalStates;
    for (; node && i > 0; --i)
        node = node->next;
    // A negative index skips the loop and leaves node at the head, hence the test for zero. With 2
    // states, index 2 runs off the end and gives null.
    return node && i == 0 ? node->state.Get() : nullptr;
}

void Spatial::AttachLight(Light* light)
{
    if (!light)
        return;
    for (LightNode* node = lights; node; node = node->next)
    {
        // A light listed twice would be pushed twice on the light stack.
        if (node->light == light)
            return;
    }
    lights = new LightNode{Pointer<Light>(light), lights};
}

void Spatial::DetachAllLights()
{
    while (lights)
    {
        LightNode* node = lights;
        lights = node->next;
        delete node;
    }
}

int Spatial::GetLightCount() const
{
    int count = 0;
    for (LightNode* node = lights; node; node = node->next)
        ++count;
    return count;
}

// Counts from the head, so index 0 is the light attached last; an index outside the list gives
// null, as in GetGlobalStateAt.
Light* Spatial::GetLightAt(int i) const
{
    LightNode* node = lights;
    for (; node && i > 0; --i)
        node = node->next;
    return node && i == 0 ? node->light.Get() : nullptr;
}

// Null stands for an index outside the array as well as for an empty slot.
Effect* Spatial::GetEffect(int i) const
{
    if (i < 0 || i >= effects.GetQuantity())
        return nullptr;
    return effects[i];
}

void Spatial::RemoveAllEffects()
{
    // The active effect is kept: it stays chosen, and SelectEffect goes on preparing its textures.
    effects.RemoveAll();
}

void Spatial::SetActiveEffect(Effect* effect)
{
    activeEffect = effect;
}

void Spatial::AttachEffect(Effect* effect)
{
    // A null effect leaves an empty slot, as a loaded null link does.
    effects.Append(Pointer<Effect>(effect));
    if (!IsShaderEffect(effect))
        return;
    // Moves the new shader effect forward past the others, so shader effects stand in front in the
    // order of attaching and SelectEffect tries them first. With S1, P1, P2 and a new S2 the swaps
    // give S1, P1, S2, P2 and then S1, S2, P1, P2, where S1 ends the loop. Empty slots are passed
    // like other effects.
    for (int i = effects.GetQuantity() - 1; i > 0 && !IsShaderEffect(effects[i - 1]); --i)
    {
        // This counted copy keeps the effect alive while its slot is overwritten.
        Pointer<Effect> before = effects[i - 1];
        effects[i - 1] = effects[i];
        effects[i] = before;
    }
}

void Spatial::SelectEffect(Renderer* renderer, SoundRenderer* sound)
{
    for (int i = 0; i < effects.GetQuantity(); ++i)
    {
        // The first supported effect wins, so the order of the array is the order of preference.
        if (effects[i] && renderer->SupportsEffect(effects[i]))
        {
            activeEffect = effects[i];
            break;
        }
    }
    // When the array offers nothing supported, this is still the effect chosen earlier or set
    // through SetActiveEffect.
    if (activeEffect)
        activeEffect->PrepareTextures(renderer, sound);
}

// --- Drawing and picking ------------------------------------------------------

namespace
{

void FetchBytes(const void* start, std::size_t size)
{
    // One prefetch for every 64 bytes: a size of 192 touches offsets 0, 64 and 128.
    const char* bytes = static_cast<const char*>(start);
    for (std::size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
}

} // namespace

void Spatial::FetchLines(const Spatial* object, bool forDraw)
{
    // Only addresses are formed here; reading a member would wait for the very memory that is
    // being fetched ahead.
    __builtin_prefetch(object);
    __builtin_prefetch(&object->worldBound);
    __builtin_prefetch(&object->profilingTimer);
    if (!forDraw)
    {
        __builtin_prefetch(&object->local);
        __builtin_prefetch(&object->world);
    }
    // What a derived class keeps first (a node's child list, the state slots
    // of a geometry).
    __builtin_prefetch(reinterpret_cast<const char*>(object) + sizeof(Spatial));
    // For a small derived class this address may lie past the object; a prefetch is a hint and
    // does not fault there.
    __builtin_prefetch(reinterpret_cast<const char*>(object) + sizeof(Spatial) + 64);
}

void Spatial::FetchParts(bool forDraw) const
{
    // Reads the pointers out of the object itself, so it pays off only after FetchLines has
    // brought those lines in. The bound gets a fixed span, as its concrete class is not known
    // here.
    if (const BoundingVolume* bound = worldBound)
        FetchBytes(bound, 192);
    if (forDraw && profilingTimer)
        FetchBytes(profilingTimer, sizeof(StatisticsTimer));
}

// An object without child slots has nothing to fetch; Node overrides this.
void Spatial::FetchFirstChildren(bool) const
{
}

void Spatial::UpdateForCamera(Camera* camera)
{
    UpdateControllersForCamera(camera);
}

// There is no shape to hit at this level, so no record is added.
void Spatial::DoPick(const Ray&, Array<PickRecord*>&)
{
}

void Spatial::CullAndDraw(Renderer* renderer, bool flag)
{
    // Tested before neverCull, so an object with both flags set is not drawn.
    if (forceCull)
        return;
    // The renderer's camera lives for the whole frame; taking a reference
    // here would cost two global-lock round trips per object walked.
    Camera* camera = renderer->GetCamera();
    if (!camera)
        return;
    // Saved before the cull test and put back at the end, so that changes made to the active
    // planes by the test or by drawing this subtree do not reach the next sibling.
    const std::uint32_t planes = camera->GetActivePlanes();
    if (neverCull || !camera->IsCulled(worldBound))
        Draw(renderer, flag);
    camera->SetActivePlanes(planes);
}

// --- Hierarchy ----------------------------------------------------------------

int Spatial::AttachTo(Node* node, bool detachFirst)
{
    // Zero is returned for a refusal and is also the index of the first slot, so the result alone
    // does not tell the two apart.
    if (!node)
        return 0;
    // Detaching may drop the last reference the old parent held.
    Pointer<Spatial> keep(this);
    if (parent)
    {
        if (!detachFirst)
            return 0;
        Detach();
    }
    return node->AttachChild(this);
}

void Spatial::Detach()
{
    // The parent is known only as a spatial object, so its type is checked before the cast. The
    // call may drop the last reference to this object, hence nothing of it is touched afterwards.
    if (parent && parent->GetType()->InheritsFrom(&Node::ClassType()))
        static_cast<Node*>(parent)->DetachChild(this);
}

String Spatial::DumpTree(char indent, int depth) const
{
    String text;
    // One indent character per level: a root A with a child B and the indent '-' gives the lines
    // "A" and "-B".
    for (int i = 0; i < depth; ++i)
        text += indent;
    text += GetName();
    text += '\n';
    if (GetType()->InheritsFrom(&Node::ClassType()))
    {
        const Node* node = static_cast<const Node*>(this);
        for (int i = 0; i < node->GetQuantity(); ++i)
        {
            // Empty slots are passed over. The slot's own reference keeps the child alive once the
            // temporary pointer from GetChild is gone.
            if (Spatial* child = node->GetChild(i))
                text += child->DumpTree(indent, depth + 1);
        }
    }
    return text;
}

void Spatial::SetWorldBound(BoundingVolume* bound)
{
    // Null is ignored and the former bound stays, because CullAndDraw hands the bound to the
    // camera without a test.
    if (bound)
        worldBound = bound;
}

} // namespace Fm3
