#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>

namespace Fm3
{

class Object;

// The link record of one loaded object: its Load appends the ids of the
// objects it references, in order; its Link takes them back in the same order
// and turns each into an object through Stream::GetLinkedObject.
class StreamLink
{
public:
    explicit StreamLink(Object* object) : object(object), cursor(0), ids(1, 1) {}

    Object* GetObject() const { return object; }

    void AddId(std::uint32_t id) { ids.Append(id); }

    // The id at the cursor, advancing it. Past the last id the last one is
    // returned again; a record without ids gives 0 (no object).
    std::uint32_t GetNextId();

    int GetIdCount() const { return ids.GetQuantity(); }

private:
    Object* object;
    int cursor;
    Array<std::uint32_t> ids;
};

} // namespace Fm3
