/*
 * Keeps the textures of a lockable geometry together with a target object and two further objects,
 * all held by reference. The class repeats the texture handling of Effect but derives from
 * SceneObject, so changes made there do not reach it. The target is stored as a plain Object and
 * tested for being a vertex interface only when read as one. Streaming covers the target and the
 * textures: Load queues their ids, and Link takes them back in the same order.
 */
#include "engine/scene/effect/LockableEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LockableEffect, "Fm3.LockableEffect", SceneObject)
FM3_IMPLEMENT_FACTORY(LockableEffect)

LockableEffect::LockableEffect() : LockTextures(8, 8)
{
}

LockableEffect::~LockableEffect()
{
    // Released in the order the objects were taken last to first.
    LockAux2 = nullptr;
    // This is also the order in which the members would be destroyed by themselves, the reverse of
    // their declaration; spelling it out keeps it fixed if the declarations move.
    LockAux1 = nullptr;
    LockTarget = nullptr;
    LockTextures.RemoveAll();
}

LockableEffect* LockableEffect::Clone() const
{
    LockableEffect* copy = new LockableEffect;
    CopyTo(copy);
    return copy;
}

void LockableEffect::PrepareTextures(Renderer* renderer)
{
    TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
    if (!manager)
        return;
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
        manager->Bind(LockTextures[i]);
}

void LockableEffect::CopyTo(LockableEffect* target) const
{
    // Besides null this stops a copy onto itself, where the append loop below would chase its own
    // growing list without end.
    if (!target || target == this)
        return;
    // The objects are shared, not cloned, and replace the target's own, while textures are
    // appended: 1 texture receiving 2 gives 3.
    target->LockTarget = LockTarget;
    target->LockAux1 = LockAux1;
    target->LockAux2 = LockAux2;
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
        target->LockTextures.Append(LockTextures[i]);
}

Texture* LockableEffect::GetTexture(int i) const
{
    return i >= 0 && i < LockTextures.GetQuantity() ? LockTextures[i].Get() : nullptr;
}

void LockableEffect::AppendTexture(Texture* texture)
{
    LockTextures.Append(Pointer<Texture>(texture));
}

void LockableEffect::RemoveTexture(int i)
{
    if (i >= 0 && i < LockTextures.GetQuantity())
        LockTextures.Remove(i);
}

void LockableEffect::SetLockTarget(Object* target)
{
    LockTarget = target;
}

VertexInterface* LockableEffect::GetVertexInterface() const
{
    Object* target = LockTarget;
    // Any kind of object may be set as target, so the kind is tested before the cast; null means
    // no target or one of another class.
    return target && target->IsKindOf(VertexInterface::ClassType()) ? static_cast<VertexInterface*>(target)
                                                                    : nullptr;
}

void LockableEffect::SetVertexInterface(VertexInterface* interface)
{
    LockTarget = interface;
}

void LockableEffect::SetLockAux1(Object* object)
{
    LockAux1 = object;
}

void LockableEffect::SetLockAux2(Object* object)
{
    LockAux2 = object;
}

Object* LockableEffect::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
    {
        if (LockTextures[i])
        {
            if (Object* found = LockTextures[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    return nullptr;
}

void LockableEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
    {
        if (LockTextures[i])
            LockTextures[i]->CollectObjectsNamed(objectName, found);
    }
}

void LockableEffect::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t id = 0;
    if (!stream.ReadValue4(id))
        return;
    if (record)
        record->AddId(id);
    int count = 0;
    if (!stream.ReadCount(count, 4))
        return;
    LockTextures.RemoveAll();
    for (int i = 0; i < count; ++i)
    {
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
        // Keeps the place for Link, which takes one id per slot: 3 textures make 4 ids with the
        // target's.
        LockTextures.Append(Pointer<Texture>());
    }
}

void LockableEffect::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    // Taken as a plain Object without a kind test; GetVertexInterface makes that test later.
    LockTarget = stream.GetLinkedObject(record->GetNextId());
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
    {
        // The id is taken even if the object turns out to be no texture, so the following slots
        // still get their own ids. A wrong kind becomes an empty slot without a message.
        Object* texture = stream.GetLinkedObject(record->GetNextId());
        LockTextures[i] = texture && texture->IsKindOf(Texture::ClassType()) ? static_cast<Texture*>(texture)
                                                                            : nullptr;
    }
}

bool LockableEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    // The further objects are not registered, matching Save, which writes no link for them.
    if (LockTarget)
        LockTarget->Register(stream, this, streamName);
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
    {
        if (LockTextures[i])
            LockTextures[i]->Register(stream, this, streamName);
    }
    return true;
}

void LockableEffect::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteLink(LockTarget.Get());
    stream.WriteValue4(static_cast<std::int32_t>(LockTextures.GetQuantity()));
    for (int i = 0; i < LockTextures.GetQuantity(); ++i)
        stream.WriteLink(LockTextures[i].Get());
}

int LockableEffect::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(LockableEffect) - sizeof(SceneObject)) +
           static_cast<int>(sizeof(void*)) * LockTextures.GetMaxQuantity();
}

int LockableEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // 8 is the target link and the texture count; with 3 textures this part is 8 + 12 = 20 bytes.
    return SceneObject::GetStreamSize(version) + 8 + 4 * LockTextures.GetQuantity();
}

} // namespace Fm3
