/*
 * Keeps a list of entries, each joining two shared objects with a number, and carries it through
 * the stream in two phases. Load reads the numbers and hands the object ids to the link record;
 * Link later takes the ids back in the same order and turns them into objects. Register passes the
 * call on to the objects, and Save writes the form that Load reads.
 */
#include "engine/effects/particles/ParticleCascade.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ParticleCascade, "Fm3.ParticleCascade", Object)
FM3_IMPLEMENT_FACTORY(ParticleCascade)

ParticleCascade::ParticleCascade() : entries(1, 1)
{
}

ParticleCascade::~ParticleCascade() = default;

void ParticleCascade::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    if (!stream.ReadCount(count, 12))
        return;
    entries.SetQuantity(count);
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::int32_t value = 0;
        // The number lies between the two links in the stream, so the second id is read last.
        if (!stream.ReadValue4(first) || !stream.ReadValue4(value) || !stream.ReadValue4(second))
        {
            // A list cut short is dropped whole, so Link finds no entries and asks for no ids.
            entries.SetQuantity(0);
            return;
        }
        entries[i].value = value;
        if (record)
        {
            record->AddId(first);
            record->AddId(second);
        }
    }
}

void ParticleCascade::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        // Two separate statements, because the first id must be taken before the second, as Load
        // added them.
        entries[i].first = stream.GetLinkedObject(record->GetNextId());
        entries[i].second = stream.GetLinkedObject(record->GetNextId());
    }
}

bool ParticleCascade::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        if (entries[i].first)
            entries[i].first->Register(stream, this, streamName);
        if (entries[i].second)
            entries[i].second->Register(stream, this, streamName);
    }
    return true;
}

void ParticleCascade::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(entries.GetQuantity()));
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        stream.WriteLink(entries[i].first.Get());
        stream.WriteValue4(entries[i].value);
        stream.WriteLink(entries[i].second.Get());
    }
}

int ParticleCascade::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(ParticleCascade) - sizeof(Object)) +
           entries.GetMaxQuantity() * static_cast<int>(sizeof(Entry));
}

int ParticleCascade::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three entries take 4 + 12 x 3 = 40 bytes after the Object part.
    return Object::GetStreamSize(version) + 4 + 12 * entries.GetQuantity();
}

} // namespace Fm3
