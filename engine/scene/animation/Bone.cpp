/*
 * Runs the skeleton's mixer as part of the world update and streams what a bone adds to a node.
 * Load hands the mixer's id to the record and Link turns it into a reference, so a bone that was
 * read has its mixer only after linking.
 */
#include "engine/scene/animation/Bone.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Bone, "Fm3.Bone", Node)
FM3_IMPLEMENT_FACTORY(Bone)

Bone::Bone() : boneIndex(-1), updateMixer(true), animated(false)
{
    SetName("not initialized");
}

Bone::~Bone() = default;

void Bone::ComputeWorldTransform(double time)
{
    // Must come before the node's own work, or this bone's controllers would run ahead of the
    // mixer. Other bones, including those with the default index -1, never start the mixer here.
    if (boneIndex == 0 && updateMixer && mixer)
        mixer->Update(time);
    Node::ComputeWorldTransform(time);
}

void Bone::Load(Stream& stream, StreamLink* record)
{
    Node::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t index = 0;
    std::uint32_t mixerId = 0;
    if (!stream.ReadValue4(index) || !stream.ReadBool(animated) || !stream.ReadValue4(mixerId))
        return;
    // Stored only once all three values were read; animated, in contrast, is read straight into
    // its field.
    boneIndex = index;
    if (record)
        record->AddId(mixerId);
}

void Bone::Link(Stream& stream, StreamLink* record)
{
    Node::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    if (target && target->IsKindOf(Mixer::ClassType()))
    {
        mixer = static_cast<Mixer*>(target);
        return;
    }
    // A null link and one to another type both clear the mixer, but only the latter is logged.
    mixer = nullptr;
    if (target)
        Log::Error("Bone::Link %s: the mixer link names a %s", GetName().GetText(),
                   target->GetType()->GetName());
}

bool Bone::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Node::Register(stream, owner, streamName))
        return false;
    if (mixer)
        mixer->Register(stream, this, streamName);
    return true;
}

void Bone::Save(Stream& stream)
{
    Node::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(boneIndex));
    stream.WriteBool(animated);
    stream.WriteLink(mixer.Get());
}

int Bone::GetMemorySize() const
{
    return Node::GetMemorySize() + static_cast<int>(sizeof(Bone) - sizeof(Node));
}

int Bone::GetStreamSize(const StreamFormatVersion& version) const
{
    // 4 bytes of index, 1 of the animated flag and 4 of the mixer link.
    return Node::GetStreamSize(version) + 9;
}

} // namespace Fm3
