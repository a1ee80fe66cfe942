#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>

namespace Fm3
{

// The object the record's next link names when it is of the wanted class,
// else null: a damaged stream must not put a texture where a light belongs.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record)
{
    Object* target = stream.GetLinkedObject(record->GetNextId());
    return target && target->IsKindOf(T::ClassType()) ? static_cast<T*>(target) : nullptr;
}

// Reads Count link ids and queues them in the record for the link step;
// nothing is queued when the read fails or there is no record.
template <int Count>
void ReadLinkIds(Stream& stream, StreamLink* record)
{
    std::uint32_t ids[Count] = {};
    if (!stream.ReadValues4(Count, ids) || !record)
        return;
    for (std::uint32_t id : ids)
        record->AddId(id);
}

} // namespace Fm3
