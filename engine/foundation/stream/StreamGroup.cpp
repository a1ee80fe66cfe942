/*
 * Keeps named streams, owned by the group, and spreads objects over them for saving or gathers
 * them when loading. The name array fixes the order in which streams are visited, while the hash
 * table finds a stream and its dirty flag by name; AddStream fills both together, and the root
 * name stays at index 0. To save, insert the roots and then call DistributeObjects. To load, call
 * LoadStream with the root name, then with each name it hands back, and call Link once that name
 * comes back empty.
 */
#include "engine/foundation/stream/StreamGroup.h"

#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

StreamGroup::StreamGroup(const String& rootName) : names(1, 1), streams(1024)
{
    AddStream(rootName, true);
}

StreamGroup::~StreamGroup()
{
    for (Entry* entry = streams.GetFirst(); entry; entry = streams.GetNext())
        delete entry->stream;
    streams.RemoveAll();
}

// The name must be new to the group, as a name appended twice would be visited twice; callers look
// it up first.
void StreamGroup::AddStream(const String& name, bool dirty)
{
    names.Append(name);
    streams.Insert(name, Entry{new Stream, dirty});
}

StreamGroup::Entry* StreamGroup::FindEntry(const String& name) const
{
    return streams.Find(name);
}

Stream* StreamGroup::GetStream(const String& name) const
{
    const Entry* entry = FindEntry(name);
    return entry ? entry->stream : nullptr;
}

Object* StreamGroup::FindObject(const String& streamName, const String& objectName) const
{
    const Stream* stream = GetStream(streamName);
    if (!stream)
        return nullptr;
    for (int i = 0; i < stream->GetObjectCount(); ++i)
    {
        Object* object = stream->GetObjectAt(i);
        if (object->GetName() == objectName)
            return object;
    }
    return nullptr;
}

bool StreamGroup::Insert(Object* object)
{
    return GetStream(names[0])->Insert(object);
}

int StreamGroup::GetObjectCount() const
{
    return GetStream(names[0])->GetObjectCount();
}

Object* StreamGroup::GetObjectAt(int index) const
{
    return GetStream(names[0])->GetObjectAt(index);
}

bool StreamGroup::DistributeObjects()
{
    bool anyDirty = true;
    while (anyDirty)
    {
        anyDirty = false;
        // Streams added during the pass are visited in the same pass.
        for (int i = 0; i < names.GetQuantity(); ++i)
        {
            Entry* entry = FindEntry(names[i]);
            if (!entry->dirty)
                continue;
            anyDirty = true;
            // Cleared before the references are walked, so that a later insert into this stream
            // marks it again and the outer loop makes another pass.
            entry->dirty = false;
            Stream* stream = entry->stream;
            stream->RegisterObjects();
            for (int e = 0; e < stream->GetExternalReferenceCount(); ++e)
            {
                String streamName;
                Object* object = nullptr;
                stream->GetExternalReference(e, streamName, object);
                if (Entry* target = FindEntry(streamName))
                {
                    // An object already at the top level is not inserted again, which lets streams
                    // that refer to each other settle.
                    if (!target->stream->IsTopLevel(object) && target->stream->Insert(object))
                        target->dirty = true;
                }
                else
                {
                    AddStream(streamName, true);
                    FindEntry(streamName)->stream->Insert(object);
                }
            }
        }
    }
    return true;
}

bool StreamGroup::LoadStream(const char* data, int dataLength, String& name)
{
    Entry* entry = FindEntry(name);
    if (!entry || !entry->stream->Load(data, dataLength))
        return false;
    Stream* stream = entry->stream;
    for (int e = 0; e < stream->GetExternalReferenceCount(); ++e)
    {
        String streamName;
        Object* object = nullptr;
        stream->GetExternalReference(e, streamName, object);
        if (!FindEntry(streamName))
            AddStream(streamName, false);
    }
    for (int i = 0; i < names.GetQuantity(); ++i)
    {
        if (names[i] == name)
        {
            // Names found above were appended, so they come after those already waiting: with root
            // and A known, loading a root that also refers to B gives A, and loading A then gives
            // B.
            name = i + 1 < names.GetQuantity() ? names[i + 1] : String();
            return true;
        }
    }
    name = String();
    return true;
}

bool StreamGroup::Link()
{
    for (int i = 0; i < names.GetQuantity(); ++i)
    {
        // The first failure ends the pass, with the streams before it already linked.
        if (!GetStream(names[i])->LinkInGroup(this))
        {
            error = String("Error linking ") + names[i];
            return false;
        }
    }
    return true;
}

bool StreamGroup::IsSafeStreamName(const String& name)
{
    const char* text = name.GetText();
    for (int i = 0; i < name.GetLength(); ++i)
    {
        if (text[i] == '/' || text[i] == '\\')
            return false;
        // Two points in a row are refused anywhere in the name: "a.b" passes, "a..b" does not.
        if (text[i] == '.' && i + 1 < name.GetLength() && text[i + 1] == '.')
            return false;
    }
    return true;
}

} // namespace Fm3
