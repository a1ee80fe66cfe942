#pragma once

#include <cstdint>

namespace Fm3
{

class Object;

// The link record of one loaded object: its Load appends the ids of the
// objects it references, in order; its Link takes them back in the same order
// and turns each into an object through Stream::GetLinkedObject.
//
// The first few ids are kept in the record itself; more go to a block that
// doubles when full, so that most records allocate nothing beyond
// themselves. A record fills one cache line: the link pass reads the
// records in an order unrelated to memory.
class alignas(64) StreamLink
{
public:
    explicit StreamLink(Object* object) : object(object), ids(local), count(0), capacity(LocalIds), cursor(0) {}
    // A record of the object over idCount ids kept elsewhere (they must
    // outlive it), the cursor at the first: the link pass hands such a one,
    // made from the loaded record, to the class's Link. An id added to it
    // moves the ids to a block of its own.
    StreamLink(Object* object, std::uint32_t* sharedIds, int idCount)
        : object(object), ids(sharedIds), count(idCount), capacity(idCount), cursor(0), shared(true)
    {
    }
    ~StreamLink()
    {
        if (ids != local && !shared)
            FreeIds();
    }
    StreamLink(const StreamLink&) = delete;
    StreamLink& operator=(const StreamLink&) = delete;

    Object* GetObject() const { return object; }

    void AddId(std::uint32_t id)
    {
        if (count == capacity && !Grow())
            return;
        ids[count++] = id;
    }

    // The id at the cursor, advancing it. Past the last id the last one is
    // returned again; a record without ids gives 0 (no object).
    std::uint32_t GetNextId()
    {
        if (count == 0)
            return 0;
        const std::uint32_t id = ids[cursor < count ? cursor : count - 1];
        if (cursor < count)
            ++cursor;
        return id;
    }

    int GetIdCount() const { return count; }
    // The id at that position (0 <= index < GetIdCount()); the cursor stays.
    std::uint32_t GetIdAt(int index) const { return ids[index]; }

private:
    static constexpr int LocalIds = 8;

    // False when no memory is left (the id is then dropped).
    bool Grow();
    void FreeIds();

    Object* object;
    std::uint32_t* ids;
    int count;
    int capacity;
    int cursor;
    bool shared = false; // ids are not the record's own
    std::uint32_t local[LocalIds];
};

} // namespace Fm3
