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
// themselves.
class StreamLink
{
public:
    explicit StreamLink(Object* object) : object(object), ids(local), count(0), capacity(LocalIds), cursor(0) {}
    ~StreamLink()
    {
        if (ids != local)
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
    static constexpr int LocalIds = 6;

    // False when no memory is left (the id is then dropped).
    bool Grow();
    void FreeIds();

    Object* object;
    std::uint32_t* ids;
    int count;
    int capacity;
    int cursor;
    std::uint32_t local[LocalIds];
};

} // namespace Fm3
