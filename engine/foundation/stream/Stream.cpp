#include "engine/foundation/stream/Stream.h"

#include "engine/foundation/core/BlockHeap.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/Attribute.h"
#include "engine/foundation/object/DynamicAttributeDescriptor.h"
#include "engine/foundation/object/MemberDescriptor.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/StreamCrc.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/foundation/stream/StreamRepeatCheck.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Fm3
{

namespace
{

const char HeaderText[] = "Frost Magic Object File 1.05"; // 28 characters and the NUL
constexpr int HeaderLength = 29;
const String TopLevelMarker("Top Level");
constexpr int TopLevelMarkerSize = 4 + 9;

// The smallest stored form of the repeated entries, for checking counts:
// an external reference is an id and two Strings, a schema class a String and
// a count, a schema member a String, an id and a flag byte, a dynamic
// attribute two Strings.
constexpr int MinExternalSize = 12;
constexpr int MinSchemaClassSize = 8;
constexpr int MinSchemaMemberSize = 9;
constexpr int MinDynamicAttributeSize = 8;

const char* TypeNameOf(const Object* object)
{
    return object->GetType()->GetName();
}

// Whether count bytes at a and b are equal; short runs without a call.
inline bool SameBytes(const char* a, const char* b, int count)
{
    if (count >= 8 && count <= 16)
    {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&a1, a + count - 8, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&b1, b + count - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return count <= 0 || std::memcmp(a, b, static_cast<std::size_t>(count)) == 0;
}

inline bool IsZero4(const char* at)
{
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v == 0;
}

[[gnu::noinline]] void GrowSlots(std::vector<std::uint64_t>& slots)
{
    slots.reserve(slots.capacity() < 1024 ? 1024 : 2 * slots.capacity());
}

// Appends out of line: for lists that a save rarely appends to.
template <typename List, typename T>
[[gnu::noinline]] void AppendRarely(List& list, const T& value)
{
    list.push_back(value);
}

// Appends without the growing path in line (a save appends one per link).
inline void AppendSlot(std::vector<std::uint64_t>& slots, std::uint64_t slot)
{
    if (slots.size() == slots.capacity())
        GrowSlots(slots);
    slots.push_back(slot);
}

int NameLength(const char* text)
{
    return static_cast<int>(std::strlen(text));
}

// The objects' registration marks: taken by one stream at a time, which
// then alone writes or reads them; each registration that takes them gives
// the next mark, so an object's mark equals it only when that registration
// entered the object.
std::atomic<bool> marksTaken{false};
std::uint32_t lastMark = 0; // written only by the stream that took the marks

} // namespace

// What one thread keeps of the working memory of its last load for its next
// one, up to a bound: memory the process already holds is many times cheaper
// to write than fresh pages. Each thread has its own, so two loads on two
// threads share nothing.
constexpr std::size_t KeptLoadBytes = std::size_t(32) << 20;

template <typename T>
std::unique_ptr<T>& ThreadSpare()
{
    static thread_local std::unique_ptr<T> spare;
    return spare;
}

// Takes the thread's spare when it holds more memory than the own one.
template <typename T>
void TakeSpare(std::unique_ptr<T>& own)
{
    std::unique_ptr<T>& spare = ThreadSpare<T>();
    if (spare && (!own || spare->GetHeldBytes() > own->GetHeldBytes()))
        std::swap(spare, own);
}

// Leaves the emptied own one as the thread's spare when it holds more memory
// than the spare and no more than the bound.
template <typename T>
void KeepSpare(std::unique_ptr<T>& own)
{
    std::unique_ptr<T>& spare = ThreadSpare<T>();
    if (own && own->GetHeldBytes() <= KeptLoadBytes &&
        (!spare || spare->GetHeldBytes() < own->GetHeldBytes()))
        std::swap(spare, own);
    if (!own)
        own = std::make_unique<T>();
}

// The loaded records by saved id. Each record is listed as it loads, with
// its object; its ids are copied into one list of the whole load when the
// record has been read (its StreamLink then serves the next record). An
// open-addressed table of ids, each with its object, is made once the last
// record is read, and only when a look-up needs it: an object's parts mostly
// lie next to it in the stream and are found among its neighbours. The link
// pass visits the records in the order they were read. Emptying keeps the
// memory for the next load.
class Stream::LinkIndex
{
public:
    LinkIndex() = default;

    int GetQuantity() const { return static_cast<int>(entries.size()); }

    std::size_t GetHeldBytes() const
    {
        return entries.capacity() * sizeof(Entry) + slots.capacity() * sizeof(Slot) +
               idCapacity * (sizeof(std::uint32_t) + sizeof(Object*)) + misses.capacity() * sizeof(Miss) +
               pending.capacity() * sizeof(Pending) +
               (checkIds.capacity() + checkLateComers.capacity() + checkPlaceBits.capacity()) *
                   sizeof(std::uint32_t);
    }

    // A record entered under the id; its ids are taken when the record
    // has been read (Harvest).
    void Add(std::uint32_t id, StreamLink* record)
    {
        if (entries.size() == entries.capacity())
            entries.reserve(entries.empty() ? 1024 : 2 * entries.size());
        if (pending.size() == pending.capacity())
            pending.reserve(pending.empty() ? 16 : 2 * pending.size());
        pending.push_back(Pending{entries.size(), record});
        entries.push_back(Entry{id, 0, nullptr});
        built = false;
        ready = false;
    }

    // Takes the object and the ids of every record entered since the last
    // call; their StreamLinks may go afterwards. The ids of the records lie
    // one after another in the order the records were entered.
    void Harvest()
    {
        for (const Pending& p : pending)
        {
            Entry& entry = entries[p.entry];
            entry.idStart = static_cast<std::uint32_t>(idCount);
            const StreamLink* record = p.record;
            if (!record)
                continue;
            entry.object = record->GetObject();
            const auto count = static_cast<std::size_t>(record->GetIdCount());
            if (count > idCapacity - idCount)
                GrowIds(count);
            std::uint32_t* to = ids.get() + idCount;
            for (std::size_t k = 0; k < count; ++k)
                to[k] = record->GetIdAt(static_cast<int>(k));
            idCount += count;
        }
        pending.clear();
    }

    // Checks the ids of the records added for repeats; false, with the id,
    // for the first record (in the order added) whose id an earlier one
    // has. The table is made when first asked for an id.
    bool Check(std::uint32_t& repeated)
    {
        Harvest();
        const std::size_t n = entries.size();
        checkIds.resize(n);
        for (std::size_t e = 0; e < n; ++e)
            checkIds[e] = entries[e].id;
        // A 0 is taken once; the table tells that and names the repeat.
        if (HasRepeatOrZero(checkIds, checkLateComers, checkPlaceBits))
            return Build(repeated);
        ready = true;
        return true;
    }

    // Makes the table of the records added; false, with the id, for the
    // first record (in the order added) whose id an earlier one has.
    bool Build(std::uint32_t& repeated)
    {
        Harvest();
        std::size_t capacity = 1024;
        while (4 * (entries.size() + 1) > 3 * capacity)
            capacity *= 2;
        slots.assign(capacity, Slot{0, 0, nullptr});
        mask = capacity - 1;
        constexpr std::size_t Ahead = 16;
        const std::size_t n = entries.size();
        for (std::size_t e = 0; e < n; ++e)
        {
            if (e + Ahead < n)
                __builtin_prefetch(&slots[Home(entries[e + Ahead].id)], 1);
            const std::uint32_t id = entries[e].id;
            std::size_t i = Home(id);
            for (; slots[i].used != 0; i = (i + 1) & mask)
            {
                if (slots[i].id == id)
                {
                    repeated = id;
                    return false;
                }
            }
            slots[i] = Slot{id, 1, entries[e].object};
        }
        built = true;
        ready = true;
        return true;
    }

    // The object loaded under the id (null for a record without one);
    // false when no record has the id or the load has not ended.
    bool Find(std::uint32_t id, Object*& object)
    {
        if (!ready)
            return false;
        MakeTable();
        for (std::size_t i = Home(id); slots[i].used != 0; i = (i + 1) & mask)
        {
            if (slots[i].id == id)
            {
                object = slots[i].object;
                return true;
            }
        }
        return false;
    }

    // Makes the table, once the ids were checked, when not made yet.
    void MakeTable()
    {
        std::uint32_t unused = 0;
        if (ready && !built)
            Build(unused);
    }

    // Fetches the table's slot where a look-up of the id starts.
    void Prefetch(std::uint32_t id) const
    {
        if (built)
            __builtin_prefetch(&slots[Home(id)]);
    }

    void RemoveAll()
    {
        entries.clear();
        idCount = 0;
        pending.clear();
        slots.clear();
        built = false;
        ready = false;
        misses.clear();
        EndRecord();
    }

    // Resolves every id of the records to the object resolve(id) gives for
    // it, going through the records once in the order they were read, so
    // that the link pass looks nothing up. With `nearby`, an id of a record
    // read a few before or after (an object's parts mostly are) is found
    // among those, the others afterwards through the table, its slots
    // fetched ahead.
    template <typename Resolve>
    void PrepareLink(Resolve resolve, bool nearby)
    {
        Harvest();
        const std::size_t n = entries.size();
        misses.clear();
        constexpr std::size_t Before = 4;
        constexpr std::size_t After = 8;
        for (std::size_t e = 0; e < n; ++e)
        {
            const std::uint32_t first = entries[e].idStart;
            const std::uint32_t end =
                e + 1 < n ? entries[e + 1].idStart : static_cast<std::uint32_t>(idCount);
            const std::size_t from = e >= Before ? e - Before : 0;
            const std::size_t to = std::min(n, e + After + 1);
            for (std::uint32_t k = first; k < end; ++k)
            {
                const std::uint32_t id = ids[k];
                std::size_t near = to;
                if (nearby && id != 0)
                {
                    // Those after it first: an object's parts follow it.
                    for (near = e + 1; near < to && entries[near].id != id; ++near)
                    {
                    }
                    if (near == to)
                    {
                        for (near = from; near <= e && entries[near].id != id; ++near)
                        {
                        }
                        near = near <= e ? near : to;
                    }
                }
                targets[k] = near < to ? entries[near].object : nullptr;
                // 0 stands for no object.
                if (near == to && id != 0)
                    misses.push_back(Miss{k, id});
            }
        }
        constexpr std::size_t MissesAhead = 16;
        const std::size_t missCount = misses.size();
        if (missCount > 0)
            MakeTable();
        for (std::size_t m = 0; m < missCount; ++m)
        {
            if (m + MissesAhead < missCount)
                Prefetch(misses[m + MissesAhead].id);
            targets[misses[m].at] = resolve(misses[m].id);
        }
    }

    // The record read at that place: its object (null for an entry without
    // a record), its ids and their number.
    Object* ObjectAt(std::size_t e) const { return entries[e].object; }
    std::uint32_t* IdsAt(std::size_t e) { return ids.get() + entries[e].idStart; }
    int IdCountAt(std::size_t e) const
    {
        const std::size_t end = e + 1 < entries.size() ? entries[e + 1].idStart : idCount;
        return static_cast<int>(end - entries[e].idStart);
    }

    // The record being linked: its ids are answered from the resolved
    // objects while they are asked for in their order.
    void BeginRecord(std::size_t e)
    {
        currentIds = IdsAt(e);
        currentTargets = targets.get() + entries[e].idStart;
        currentCount = static_cast<std::uint32_t>(IdCountAt(e));
        currentNext = 0;
    }
    void EndRecord() const
    {
        currentIds = nullptr;
        currentTargets = nullptr;
        currentCount = 0;
        currentNext = 0;
    }
    // The object of the id when it is the current record's next one.
    bool FindNext(std::uint32_t id, Object*& object) const
    {
        if (currentNext >= currentCount || currentIds[currentNext] != id)
            return false;
        object = currentTargets[currentNext++];
        return true;
    }

private:
    struct Entry
    {
        std::uint32_t id;
        std::uint32_t idStart; // its first id in the list of the load
        Object* object;
    };

    // A record entered whose ids are not taken yet.
    struct Pending
    {
        std::size_t entry;
        const StreamLink* record;
    };

    // The object is kept in the slot too: a look-up reads nothing else.
    struct Slot
    {
        std::uint32_t id;
        std::uint32_t used; // 0 is free
        Object* object;
    };

    struct Miss
    {
        std::uint32_t at; // in the list of ids
        std::uint32_t id;
    };

    std::size_t Home(std::uint32_t id) const
    {
        return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    // Room for at least `more` ids beyond those held, the held ones kept;
    // the objects they stand for get the same room.
    [[gnu::noinline]] void GrowIds(std::size_t more)
    {
        std::size_t capacity = idCapacity < 1024 ? 1024 : 2 * idCapacity;
        while (capacity - idCount < more)
            capacity *= 2;
        auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
        if (idCount > 0)
            std::memcpy(grown.get(), ids.get(), idCount * sizeof(std::uint32_t));
        ids = std::move(grown);
        targets = std::make_unique_for_overwrite<Object*[]>(capacity);
        idCapacity = capacity;
    }

    std::vector<Entry> entries;
    std::vector<Pending> pending;
    // The ids of all records, each record's one after another, and in the
    // link pass the object each stands for.
    std::unique_ptr<std::uint32_t[]> ids;
    std::unique_ptr<Object*[]> targets;
    std::size_t idCount = 0;
    std::size_t idCapacity = 0;
    std::vector<Slot> slots;
    std::size_t mask = 0;
    bool built = false;
    // The ids were checked (a look-up may make the table).
    bool ready = false;
    std::vector<std::uint32_t> checkIds;
    std::vector<std::uint32_t> checkLateComers;
    std::vector<std::uint32_t> checkPlaceBits;
    // The ids found in no record near their own.
    std::vector<Miss> misses;

    mutable const std::uint32_t* currentIds = nullptr;
    mutable Object* const* currentTargets = nullptr;
    mutable std::uint32_t currentCount = 0;
    mutable std::uint32_t currentNext = 0;
};

// The link records of one load, made in blocks and freed together; emptying
// keeps the blocks for the next load.
class Stream::RecordPool
{
public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool() { RemoveAll(); }

    StreamLink* Make(Object* object)
    {
        if (used == BlockRecords)
        {
            if (next == blocks.size())
                blocks.push_back(std::make_unique<Block>());
            ++next;
            used = 0;
        }
        return new (blocks[next - 1]->records + used++ * sizeof(StreamLink)) StreamLink(object);
    }

    void RemoveAll()
    {
        for (std::size_t b = 0; b < next; ++b)
        {
            const int count = b + 1 == next ? used : BlockRecords;
            for (int r = 0; r < count; ++r)
                std::launder(reinterpret_cast<StreamLink*>(blocks[b]->records + r * sizeof(StreamLink)))
                    ->~StreamLink();
        }
        if (blocks.size() * sizeof(Block) > KeptLoadBytes)
            blocks.resize(KeptLoadBytes / sizeof(Block));
        next = 0;
        used = BlockRecords;
    }

    std::size_t GetHeldBytes() const { return blocks.size() * sizeof(Block); }

private:
    static constexpr int BlockRecords = 1024;
    struct Block
    {
        alignas(StreamLink) unsigned char records[BlockRecords * sizeof(StreamLink)];
    };
    std::vector<std::unique_ptr<Block>> blocks;
    // The blocks in use (the last one being filled) and the records made
    // in the last one.
    std::size_t next = 0;
    int used = BlockRecords;
};

Stream::Stream()
    : version(StreamFormatVersion::Current()), topLevel(0, 16), linkRecords(std::make_unique<LinkIndex>()),
      objectOrder(0, 1024), externals(1024), externalOrder(0, 1024), resolvedExternals(1024),
      ownedRecords(std::make_unique<RecordPool>()), createdObjects(0, 1024), schemaClasses(0, 16),
      buffer(nullptr), readBuffer(nullptr), length(0), position(0), loadRoom(0), failed(false)
{
}

Stream::~Stream()
{
    // A load that was never linked still holds objects nobody else does.
    FreeLoad(true);
    FreeSchema();
    ReleaseTopLevel();
    SystemCalls::Deallocate(buffer);
}

bool Stream::Insert(Object* object)
{
    if (!object || IsTopLevel(object))
        return false;
    object->IncrementReferences();
    topLevel.Append(object);
    topLevelSet.Insert(reinterpret_cast<StreamKey>(object));
    return true;
}

Object* Stream::GetObjectAt(int index) const
{
    if (index < 0)
        index = 0;
    if (index >= topLevel.GetQuantity())
        return nullptr;
    return topLevel[index];
}

bool Stream::IsTopLevel(const Object* object) const
{
    return topLevelSet.Find(reinterpret_cast<StreamKey>(object)) != nullptr;
}

void Stream::ReleaseTopLevel()
{
    // Forget the roots first: releasing one may run destructors that look at
    // this stream.
    Array<Object*> roots(topLevel);
    topLevel.RemoveAll();
    topLevelSet.RemoveAll();
    for (int i = 0; i < roots.GetQuantity(); ++i)
        roots[i]->Release();
}

void Stream::ResetMaps()
{
    linkRecords->RemoveAll();
    registered.RemoveAll();
    registeredMark = 0;
    objectOrder.RemoveAll();
    externals.RemoveAll();
    externalOrder.RemoveAll();
    resolvedExternals.RemoveAll();
    finalIds.RemoveAll();
    usedIds.RemoveAll();
    linkSlots.clear();
    slots.clear();
    lastRegistered = nullptr;
    orderIrregular = false;
}

void Stream::FreeLoad(bool destroyObjects)
{
    ownedRecords->RemoveAll();
    linkRecords->RemoveAll();
    if (destroyObjects)
    {
        // Roots go with their stream reference (ReleaseTopLevel); the others
        // are held by nobody unless a class took a reference of its own, so a
        // count taken and given back deletes exactly the unheld ones.
        for (int i = 0; i < createdObjects.GetQuantity(); ++i)
        {
            Object* object = createdObjects[i];
            if (IsTopLevel(object))
                continue;
            object->IncrementReferences();
            object->Release();
        }
    }
    createdObjects.RemoveAll();
}

bool Stream::Fail()
{
    failed = true;
    writeLimit = -1;
    return false;
}

// --- Registration -----------------------------------------------------------

bool Stream::TakeMarks()
{
    if (marksTaken.exchange(true, std::memory_order_acquire))
        return false;
    // With every mark given (after four billion registrations) the table
    // serves from then on.
    if (lastMark == UINT32_MAX)
    {
        marksTaken.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void Stream::GiveMarksBack()
{
    heldMark = 0;
    marksTaken.store(false, std::memory_order_release);
}

void Stream::EnterOrderInTable()
{
    registered.RemoveAll();
    registered.Reserve(objectOrder.GetQuantity());
    for (int i = 0; i < objectOrder.GetQuantity(); ++i)
        registered.Insert(reinterpret_cast<StreamKey>(objectOrder[i]), static_cast<std::uint32_t>(i));
    registeredMark = 0;
    if (heldMark != 0)
        GiveMarksBack();
}

void Stream::RegisterObjects()
{
    FreeLoad(true);
    ResetMaps();
    // Objects are entered by their marks when no other stream holds them,
    // else into the table.
    if (TakeMarks())
        heldMark = ++lastMark;
    registeredMark = heldMark;
    for (int i = 0; i < topLevel.GetQuantity(); ++i)
        topLevel[i]->Register(*this, nullptr, nullptr);
    if (heldMark != 0)
        GiveMarksBack();
}

bool Stream::AddLinkRecord(std::uint32_t id, StreamLink* record)
{
    // A repeated id is found when the last record is read (BuildLinkIndex).
    linkRecords->Add(id, record);
    return !failed;
}

bool Stream::BuildLinkIndex()
{
    std::uint32_t repeated = 0;
    if (!linkRecords->Check(repeated))
    {
        Log::Error("Stream::AddLinkRecord: object id %08x appears twice", repeated);
        return Fail();
    }
    return true;
}

bool Stream::AddLinkRecord(const Object* object, StreamLink*)
{
    if (!object)
        return false;
    if (heldMark != 0)
        EnterOrderInTable();
    // Kept with the position AppendObject gives the object next.
    const auto at = static_cast<std::uint32_t>(objectOrder.GetQuantity());
    if (!registered.Insert(reinterpret_cast<StreamKey>(object), at))
        return false;
    lastRegistered = object;
    lastRegisteredAt = at;
    return true;
}

void Stream::AppendObject(Object* object)
{
    if (heldMark != 0)
        EnterOrderInTable();
    if (object != lastRegistered || static_cast<std::uint32_t>(objectOrder.GetQuantity()) != lastRegisteredAt)
        orderIrregular = true;
    lastRegistered = nullptr;
    AppendGrowing(objectOrder, object);
}

void Stream::AppendGrowingFull(Array<Object*>& list, Object* object)
{
    if (list.GetQuantity() >= list.GetMaxQuantity() && list.GetMaxQuantity() < INT_MAX / 2)
        list.SetCapacity(list.GetMaxQuantity() > 0 ? 2 * list.GetMaxQuantity() : 16, true);
    list.Append(object);
}

bool Stream::AddExternalReference(Object* object, const String& streamName)
{
    if (!object)
        return false;
    return externals.Insert(reinterpret_cast<StreamKey>(object),
                            External{streamName, object->GetName(), object});
}

void Stream::AppendExternal(Object* object)
{
    externalOrder.Append(reinterpret_cast<StreamKey>(object));
}

void Stream::GetExternalReference(int index, String& streamName, Object*& object) const
{
    const int count = externalOrder.GetQuantity();
    if (count == 0)
    {
        streamName = String();
        object = nullptr;
        return;
    }
    index = index < 0 ? 0 : (index >= count ? count - 1 : index);
    const External* entry = externals.Find(externalOrder[index]);
    streamName = entry ? entry->streamName : String();
    object = entry ? entry->object : nullptr;
}

// --- Writers ----------------------------------------------------------------

bool Stream::Reserve(std::int64_t bytes)
{
    if (bytes < 0 || bytes > writeLimit - position)
        return Fail();
    return true;
}

bool Stream::WriteValues4(int count, const std::int32_t* values)
{
    return WriteValues4(count, reinterpret_cast<const std::uint32_t*>(values));
}

bool Stream::WriteValues4(int count, const float* values)
{
    static_assert(sizeof(float) == 4);
    if (count < 0 || count > INT_MAX / 4 || !Reserve(4 * count))
        return Fail();
    position += SystemCalls::WriteBlock4(buffer + position, count, values);
    return true;
}

bool Stream::WriteValues4(int count, const std::uint32_t* values)
{
    if (count < 0 || count > INT_MAX / 4 || !Reserve(4 * count))
        return Fail();
    position += SystemCalls::WriteBlock4(buffer + position, count, values);
    return true;
}

bool Stream::WriteValue8(double value)
{
    return WriteValues8(1, &value);
}

bool Stream::WriteValues8(int count, const double* values)
{
    if (count < 0 || count > INT_MAX / 8 || !Reserve(8 * count))
        return Fail();
    position += SystemCalls::WriteBlock8(buffer + position, count, values);
    return true;
}

bool Stream::WriteBool(bool value)
{
    return WriteByte(value ? 1 : 0);
}

bool Stream::WriteBools(int count, const bool* values)
{
    if (count < 0 || !Reserve(count))
        return Fail();
    for (int i = 0; i < count; ++i)
        buffer[position++] = values[i] ? 1 : 0;
    return true;
}

bool Stream::WriteByte(std::uint8_t value)
{
    return WriteBytes(1, &value);
}

bool Stream::WriteBytes(int count, const void* bytes)
{
    if (count < 0 || !Reserve(count))
        return Fail();
    if (count > 0)
        std::memcpy(buffer + position, bytes, static_cast<std::size_t>(count));
    position += count;
    return true;
}

bool Stream::WriteLongText(const char* text, int n)
{
    if (n < 0 || !Reserve(std::int64_t(4) + n))
        return Fail();
    StoreLittle4(buffer + position, static_cast<std::uint32_t>(n));
    position += 4;
    if (n > 0)
        std::memcpy(buffer + position, text, static_cast<std::size_t>(n));
    position += n;
    return true;
}

bool Stream::WriteLinkAside(const Object* target)
{
    if (!Reserve(4))
        return false;
    // The target's position, when it is found at once: a record's link to
    // its own object needs no look-up, and a saved object is mostly found
    // near where its registration put it. The others wait for the end.
    std::uint32_t place = 0;
    if (target)
    {
        if (target == savingObject)
            place = savingIndex + 1;
        else if (savingObject)
            place = FindPlace(target);
        if (place == 0)
            AppendRarely(linkSlots, LinkSlot{position, target});
    }
    AppendSlot(slots, SlotOf(position, place));
    // The slot is patched with the target's id at the end of the save.
    std::memcpy(buffer + position, &place, 4);
    position += 4;
    return true;
}

// --- Save -------------------------------------------------------------------

std::uint32_t Stream::TakeId(std::uint32_t id)
{
    // A link of 0 means no object: a record whose checksum is 0 moves on to 1.
    while (id == 0 || !usedIds.Insert(id))
        ++id;
    return id;
}

const std::uint32_t* Stream::FindSavedId(const Object* target)
{
    const StreamKey key = reinterpret_cast<StreamKey>(target);
    // An external's id comes first, as it was given first.
    if (finalIds.GetQuantity() > 0)
    {
        if (const std::uint32_t* id = finalIds.Find(key))
            return id;
    }
    const std::uint32_t* position = FindRegistered(target);
    if (!position)
        return nullptr;
    if (*position < objectIds.size() && objectOrder[static_cast<int>(*position)] == target)
        return &objectIds[*position];
    // Appended elsewhere than right after its registration: the first
    // position of the object in the list.
    if (appendedAt.GetQuantity() == 0)
    {
        for (int i = 0; i < objectOrder.GetQuantity(); ++i)
            appendedAt.Insert(reinterpret_cast<StreamKey>(objectOrder[i]), static_cast<std::uint32_t>(i));
    }
    position = appendedAt.Find(key);
    return position ? &objectIds[*position] : nullptr;
}

std::int64_t Stream::HeadBytes() const
{
    std::int64_t total = HeaderLength + 4 + 4; // header, external count, schema class count
    for (int i = 0; i < externalOrder.GetQuantity(); ++i)
    {
        const External* entry = externals.Find(externalOrder[i]);
        total += 12 + entry->streamName.GetLength() + entry->objectName.GetLength();
    }
    return total;
}

std::int64_t Stream::SchemaBytes() const
{
    std::int64_t total = 0;
    for (int c = 0; c < schemaClasses.GetQuantity(); ++c)
    {
        const Array<MemberDescriptor*>& members = schemaClasses[c]->GetMembers();
        total += 4 + NameLength(schemaClasses[c]->GetName()) + 4;
        for (int m = 0; m < members.GetQuantity(); ++m)
            total += 4 + NameLength(members[m]->GetAttributeType()->GetName()) + 4 + 1;
    }
    return total;
}

bool Stream::EnterClasses(const Rtti* objectType, HashSet<const Rtti*>& met, bool report, bool& hasMembers)
{
    hasMembers = false;
    for (const Rtti* type = objectType; type; type = type->GetBase())
    {
        const Array<MemberDescriptor*>& members = type->GetMembers();
        if (members.GetQuantity() > 0)
            hasMembers = true;
        if (members.GetQuantity() == 0 || met.Find(type))
            continue;
        for (int m = 0; m < members.GetQuantity(); ++m)
        {
            // Without its attribute class a member's value can be neither
            // written nor read back.
            if (!IsAttributeClass(members[m]->GetAttributeType()))
            {
                if (report)
                    Log::Error("Stream::Save: member %s of %s has no attribute class",
                               members[m]->GetName().GetText(), type->GetName());
                return false;
            }
        }
        met.Insert(type);
        schemaClasses.Append(type);
    }
    return true;
}

[[gnu::always_inline]] inline std::int64_t Stream::RecordBytes(int index, const StreamFormatVersion& version,
                                                               bool report)
{
    Object* object = objectOrder[index];
    const std::size_t at = static_cast<std::size_t>(index);
    std::int64_t total = rootFlags[at] ? TopLevelMarkerSize : 0;
    const int size = object->GetStreamSize(version);
    if (size < 0)
    {
        if (report)
            Log::Error("Stream::Save: %s '%s' gives a negative stream size %d", TypeNameOf(object),
                       object->GetName().GetText(), size);
        return -1;
    }
    RecordPlan& plan = recordPlans[at];
    plan.streamSize = size;
    total += size;
    // Without members and dynamic attributes only the count is stored.
    const std::int64_t attributes =
        plan.hasMembers || object->HasDynamicAttributes() ? AttributeBytes(object, report) : 4;
    if (attributes < 0)
        return -1;
    return total + attributes;
}

[[gnu::always_inline]] inline bool Stream::PlanClasses(int index, const std::type_info*& lastType,
                                                       bool& lastHasMembers, HashSet<const Rtti*>& met,
                                                       bool report)
{
    // Objects of one class tend to follow each other: a class is walked
    // when the object's dynamic type differs from the one before.
    const Object* object = objectOrder[index];
    const std::type_info* dynamicType = &typeid(*object);
    if (dynamicType != lastType)
    {
        lastType = dynamicType;
        if (!EnterClasses(object->GetType(), met, report, lastHasMembers))
            return false;
    }
    recordPlans[static_cast<std::size_t>(index)].hasMembers = lastHasMembers;
    return true;
}

void Stream::MarkRoots()
{
    const int count = objectOrder.GetQuantity();
    rootFlags.assign(static_cast<std::size_t>(count), false);
    if (!orderIrregular && (heldMark != 0 || registered.GetQuantity() == count))
    {
        // Every object stands once in the list, where it was registered.
        for (int r = 0; r < topLevel.GetQuantity(); ++r)
        {
            const std::uint32_t* at = FindRegistered(topLevel[r]);
            if (at && *at < static_cast<std::uint32_t>(count) &&
                objectOrder[static_cast<int>(*at)] == topLevel[r])
                rootFlags[*at] = true;
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        rootFlags[static_cast<std::size_t>(i)] = IsTopLevel(objectOrder[i]);
}

std::int64_t Stream::ComputeLength()
{
    const StreamFormatVersion current = StreamFormatVersion::Current();
    MarkRoots();
    std::int64_t total = HeadBytes();
    for (int i = 0; i < objectOrder.GetQuantity(); ++i)
    {
        const std::int64_t bytes = RecordBytes(i, current, true);
        if (bytes < 0)
            return -1;
        total += bytes;
    }
    return total + SchemaBytes();
}

std::int64_t Stream::PlanRecords()
{
    const int count = objectOrder.GetQuantity();
    schemaClasses.RemoveAll();
    // Every plan is written before it is read.
    recordPlans.resize(static_cast<std::size_t>(count));
    MarkRoots();
    const StreamFormatVersion current = StreamFormatVersion::Current();
    HashSet<const Rtti*> met(127);
    const std::type_info* lastType = nullptr;
    bool lastHasMembers = false;
    std::int64_t total = HeadBytes();
    for (int i = 0; i < count; ++i)
    {
        if (!PlanClasses(i, lastType, lastHasMembers, met, false))
            return -1;
        const std::int64_t bytes = RecordBytes(i, current, false);
        if (bytes < 0)
            return -1;
        total += bytes;
    }
    return total + SchemaBytes();
}

bool Stream::CollectSchema()
{
    schemaClasses.RemoveAll();
    recordPlans.resize(static_cast<std::size_t>(objectOrder.GetQuantity()));
    HashSet<const Rtti*> met(127);
    const std::type_info* lastType = nullptr;
    bool lastHasMembers = false;
    for (int i = 0; i < objectOrder.GetQuantity(); ++i)
    {
        if (!PlanClasses(i, lastType, lastHasMembers, met, true))
            return false;
    }
    return true;
}

std::int64_t Stream::AttributeBytes(Object* object, bool report)
{
    std::int64_t total = 0;
    for (const Rtti* type = object->GetType(); type; type = type->GetBase())
    {
        const Array<MemberDescriptor*>& members = type->GetMembers();
        for (int m = 0; m < members.GetQuantity(); ++m)
        {
            Pointer<Attribute> attribute;
            members[m]->GetAttribute(attribute, object);
            if (!attribute)
            {
                if (!report)
                    return -1;
                Log::Error("Stream::Save: member %s of %s '%s' gives no attribute",
                           members[m]->GetName().GetText(), TypeNameOf(object), object->GetName().GetText());
                return -1;
            }
            total += attribute->GetValueSize();
        }
    }
    total += 4; // dynamic attribute count
    const Array<DynamicAttributeDescriptor*>& dynamics =
        static_cast<const Object*>(object)->GetDynamicAttributes();
    for (int d = 0; d < dynamics.GetQuantity(); ++d)
    {
        Pointer<Attribute> attribute;
        dynamics[d]->GetAttribute(attribute, object);
        if (attribute)
            total += 4 + dynamics[d]->GetName().GetLength() + 4 + NameLength(TypeNameOf(attribute)) +
                     attribute->GetValueSize();
    }
    return total;
}

bool Stream::WriteAttributes(Object* object)
{
    // Member values, most derived class first, as the schema lists them.
    for (const Rtti* type = object->GetType(); type; type = type->GetBase())
    {
        const Array<MemberDescriptor*>& members = type->GetMembers();
        for (int m = 0; m < members.GetQuantity(); ++m)
        {
            Pointer<Attribute> attribute;
            members[m]->GetAttribute(attribute, object);
            if (!attribute)
                return Fail();
            attribute->SaveValue(*this);
        }
    }
    // Dynamic attributes that carry no attribute have no value to store.
    const Array<DynamicAttributeDescriptor*>& dynamics =
        static_cast<const Object*>(object)->GetDynamicAttributes();
    std::int32_t count = 0;
    for (int d = 0; d < dynamics.GetQuantity(); ++d)
    {
        Pointer<Attribute> attribute;
        dynamics[d]->GetAttribute(attribute, object);
        count += attribute ? 1 : 0;
    }
    WriteValue4(count);
    for (int d = 0; d < dynamics.GetQuantity(); ++d)
    {
        Pointer<Attribute> attribute;
        dynamics[d]->GetAttribute(attribute, object);
        if (!attribute)
            continue;
        WriteString(dynamics[d]->GetName());
        WriteString(String(TypeNameOf(attribute)));
        attribute->SaveValue(*this);
    }
    return !failed;
}

bool Stream::Save(char*& outBuffer, int& outLength)
{
    // The marks of the registration serve while no other registration gave
    // marks since; else its objects go into the table as it entered them.
    if (registeredMark != 0)
    {
        if (TakeMarks())
        {
            if (lastMark == registeredMark)
                heldMark = registeredMark;
            else
                GiveMarksBack();
        }
        if (heldMark == 0)
            EnterOrderInTable();
    }
    const bool saved = SaveRecords(outBuffer, outLength);
    if (heldMark != 0)
        GiveMarksBack();
    return saved;
}

bool Stream::SaveRecords(char*& outBuffer, int& outLength)
{
    outBuffer = nullptr;
    outLength = 0;
    // A stream whose last save had no attributes writes its records in one
    // walk: each record's stated size is asked right before it is written,
    // in the room of the last save's length (grown when short). A record
    // with attributes (their schema and sizes are measured up front) or any
    // other fault sends the save once more through the plan made up front,
    // which also says what the fault is.
    bool sized = lastSavedLength <= 0;
    for (;;)
    {
        failed = false;
        readBuffer = nullptr;
        linkSlots.clear();
        slots.clear();

        std::int64_t total = lastSavedLength;
        if (sized)
        {
            // One walk of the objects; when it finds a fault, the schema and
            // the lengths are gone through again one after the other, to say
            // what it is.
            total = PlanRecords();
            if (total < 0)
            {
                if (!CollectSchema())
                    return false;
                total = ComputeLength();
            }
        }
        else
        {
            schemaClasses.RemoveAll();
            MarkRoots();
        }
        if (total < 0 || total > INT_MAX)
        {
            if (total > INT_MAX)
                Log::Error("Stream::Save: stream of %lld bytes is too large", static_cast<long long>(total));
            return false;
        }
        buffer = static_cast<char*>(SystemCalls::Allocate(static_cast<std::size_t>(total)));
        if (!buffer)
        {
            Log::Error("Stream::Save: no memory for %lld bytes", static_cast<long long>(total));
            return false;
        }
        length = static_cast<int>(total);
        position = 0;
        writeLimit = length;
        finalIds.RemoveAll();
        usedIds.RemoveAll();
        appendedAt.RemoveAll();

        const bool written = WriteRecords(sized);
        if (written && (!sized || position == length))
        {
            outBuffer = buffer;
            outLength = position;
        }
        else
        {
            if (written)
                Log::Error("Stream::Save: wrote %d bytes of %d", position, length);
            SystemCalls::Deallocate(buffer);
        }
        buffer = nullptr;
        length = 0;
        position = 0;
        writeLimit = -1;
        linkSlots.clear();
        slots.clear();
        finalIds.RemoveAll();
        usedIds.RemoveAll();
        appendedAt.RemoveAll();
        lastSavedLength = outBuffer && !wroteAttributes ? outLength : 0;
        if (outBuffer || sized)
            return outBuffer != nullptr;
        sized = true;
    }
}

bool Stream::GrowBuffer(int bytes)
{
    const std::int64_t needed = std::int64_t(position) + bytes;
    const std::int64_t grown = std::max<std::int64_t>(needed, 2 * std::int64_t(length));
    const std::int64_t capacity = std::min<std::int64_t>(grown, INT_MAX);
    if (needed > capacity)
        return false;
    char* larger = static_cast<char*>(SystemCalls::Allocate(static_cast<std::size_t>(capacity)));
    if (!larger)
        return false;
    if (position > 0)
        std::memcpy(larger, buffer, static_cast<std::size_t>(position));
    SystemCalls::Deallocate(buffer);
    buffer = larger;
    length = static_cast<int>(capacity);
    writeLimit = length;
    return true;
}

bool Stream::TakeRecordType(const Object* object, const std::type_info* dynamicType, bool sized)
{
    typedType = object->GetType();
    typedDynamicType = dynamicType;
    for (const Rtti* type = typedType; type && !sized; type = type->GetBase())
    {
        if (type->GetMembers().GetQuantity() > 0)
        {
            typedDynamicType = nullptr;
            return false;
        }
    }
    return true;
}

bool Stream::WriteRecords(bool sized)
{
    const bool report = sized;
    wroteAttributes = false;
    WriteBytes(HeaderLength, HeaderText);

    WriteValue4(static_cast<std::int32_t>(externalOrder.GetQuantity()));
    for (int i = 0; i < externalOrder.GetQuantity(); ++i)
    {
        const StreamKey key = externalOrder[i];
        const External* entry = externals.Find(key);
        std::uint32_t crc = StreamCrcBegin();
        crc = StreamCrcUpdate(crc, entry->streamName.GetText(), entry->streamName.GetLength());
        crc = StreamCrcUpdate(crc, entry->objectName.GetText(), entry->objectName.GetLength());
        const std::uint32_t id = TakeId(StreamCrcEnd(crc));
        finalIds.Insert(key, id);
        WriteValue4(id);
        WriteString(entry->streamName);
        WriteString(entry->objectName);
    }

    WriteValue4(static_cast<std::int32_t>(schemaClasses.GetQuantity()));
    for (int c = 0; c < schemaClasses.GetQuantity(); ++c)
    {
        const Array<MemberDescriptor*>& members = schemaClasses[c]->GetMembers();
        WriteString(String(schemaClasses[c]->GetName()));
        WriteValue4(static_cast<std::int32_t>(members.GetQuantity()));
        for (int m = 0; m < members.GetQuantity(); ++m)
        {
            WriteString(String(members[m]->GetAttributeType()->GetName()));
            WriteValue4(static_cast<std::int32_t>(members[m]->GetId()));
            WriteByte(static_cast<std::uint8_t>(members[m]->GetFlags()));
        }
    }
    if (failed)
    {
        if (report)
            Log::Error("Stream::Save: external references do not fit the stream");
        return false;
    }

    // When every object stands once in objectOrder, right where it was
    // registered, and no external can come first, a link's target may be
    // found by its place as the link is written: its registration gives it.
    // Saved objects mostly lie close together in memory, and so do their
    // entries, which the links then read about in order.
    const bool regular =
        !orderIrregular && (heldMark != 0 || registered.GetQuantity() == objectOrder.GetQuantity());
    const bool withExternals = finalIds.GetQuantity() > 0;
    const bool byPlace = regular && !withExternals;
    // Every id is written before it is read.
    objectIds.resize(static_cast<std::size_t>(objectOrder.GetQuantity()));
    const StreamFormatVersion current = StreamFormatVersion::Current();
    typedDynamicType = nullptr;
    int firstPieceAt = 0;
    int firstPieceLength = -1;
    std::uint32_t firstPieceState = 0;
    // The slots of a record are patched a few records after it, while its
    // bytes are still at hand, with the checksums of the targets written by
    // then; they stand as the ids unless checksums meet.
    constexpr int PatchLag = 8;
    std::size_t slotEnds[PatchLag] = {};
    slotsPatched = 0;
    slotsWaiting.clear();
    for (int i = 0; i < objectOrder.GetQuantity(); ++i)
    {
        Object* object = objectOrder[i];
        const bool root = rootFlags[static_cast<std::size_t>(i)];
        int expected;
        bool withAttributes;
        // Objects of one class tend to follow each other.
        const std::type_info* dynamicType = &typeid(*object);
        if (dynamicType != typedDynamicType && !TakeRecordType(object, dynamicType, sized))
            return Fail();
        if (sized)
        {
            const RecordPlan& plan = recordPlans[static_cast<std::size_t>(i)];
            expected = plan.streamSize;
            withAttributes = plan.hasMembers || object->HasDynamicAttributes();
        }
        else
        {
            // The record's size as its object states it now, and room for
            // it; a record with attributes is left to a save planned up front.
            expected = object->GetStreamSize(current);
            if (expected < 0 || object->HasDynamicAttributes())
                return Fail();
            const int need = (root ? TopLevelMarkerSize : 0) + expected + 4;
            if (need > writeLimit - position && !GrowBuffer(need))
                return Fail();
            withAttributes = false;
        }
        if (root)
            WriteString(TopLevelMarker);
        const int start = position;
        const std::size_t firstSlot = slots.size();
        savingObject = byPlace ? object : nullptr;
        savingIndex = static_cast<std::uint32_t>(i);
        typedObject = object;
        object->Save(*this);
        typedObject = nullptr;
        if (failed || position - start != expected)
        {
            savingObject = nullptr;
            if (report)
                Log::Error("Stream::Save: %s '%s' does not write its stream size of %d bytes",
                           TypeNameOf(object), object->GetName().GetText(), expected);
            return Fail();
        }
        wroteAttributes |= withAttributes;
        const bool written = withAttributes ? WriteAttributes(object) : WriteValue4(std::int32_t(0));
        savingObject = nullptr;
        if (!written)
        {
            if (report)
                Log::Error("Stream::Save: %s '%s' does not fit the stream", TypeNameOf(object),
                           object->GetName().GetText());
            return false;
        }

        // The id covers the record without its link slots. A record's
        // first piece (up to its first slot) is mostly its type name, the
        // same bytes as the record before: then the state after it is too.
        const std::size_t slotEnd = slots.size();
        const int firstEnd = firstSlot < slotEnd ? SlotOffset(slots[firstSlot]) : position;
        std::uint32_t crc;
        if (firstEnd - start == firstPieceLength &&
            SameBytes(buffer + start, buffer + firstPieceAt, firstPieceLength))
        {
            crc = firstPieceState;
        }
        else
        {
            crc = StreamCrcUpdate(StreamCrcBegin(), buffer + start, firstEnd - start);
            firstPieceAt = start;
            firstPieceLength = firstEnd - start;
            firstPieceState = crc;
        }
        // Each later piece is taken once the next is known: the last one is
        // mostly the count of no attributes, four zero bytes, which are
        // taken in one step with the piece before them.
        int from = firstEnd + 4;
        int pendingAt = 0;
        int pendingLength = 0;
        for (std::size_t s = firstSlot + 1; s < slotEnd; ++s)
        {
            const int slot = SlotOffset(slots[s]);
            if (slot > from)
            {
                if (pendingLength > 0)
                    crc = StreamCrcUpdate(crc, buffer + pendingAt, pendingLength);
                pendingAt = from;
                pendingLength = slot - from;
            }
            from = slot + 4;
        }
        if (firstSlot < slotEnd)
        {
            const int tail = position - from;
            if (tail == 4 && pendingLength >= 4 && pendingLength < StreamCrcParts::ShortLimit &&
                IsZero4(buffer + from))
            {
                crc = StreamCrcParts::UpdateThenZeros(
                    crc, reinterpret_cast<const unsigned char*>(buffer + pendingAt), pendingLength, 4);
            }
            else
            {
                if (pendingLength > 0)
                    crc = StreamCrcUpdate(crc, buffer + pendingAt, pendingLength);
                if (tail > 0)
                    crc = StreamCrcUpdate(crc, buffer + from, tail);
            }
        }
        objectIds[static_cast<std::size_t>(i)] = StreamCrcEnd(crc);

        const std::size_t lagged = slotEnds[i % PatchLag];
        slotEnds[i % PatchLag] = slotEnd;
        // Held in locals: the stores into the buffer might otherwise be
        // taken to change them.
        char* const out = buffer;
        const std::uint64_t* const slotAt = slots.data();
        const std::uint32_t* const ids = objectIds.data();
        std::size_t k = slotsPatched;
        for (; k < lagged; ++k)
        {
            const std::uint64_t slot = slotAt[k];
            const std::uint32_t place = SlotPlace(slot);
            if (place == 0)
                continue;
            if (place - 1 <= static_cast<std::uint32_t>(i))
                StoreLittle4(out + SlotOffset(slot), ids[place - 1]);
            else
                AppendRarely(slotsWaiting, static_cast<std::uint32_t>(k));
        }
        slotsPatched = k;
    }

    // Each record's id is its checksum, moved on past the ids given before
    // it (in record order) when taken. Checksums rarely meet: when none is
    // 0, none repeats and none is an external's id, every one stands as it
    // is; else they are given one by one.
    bool clash = HasRepeatOrZero(objectIds, idLateComers, idPlaceBits);
    for (std::size_t i = 0; !clash && usedIds.GetQuantity() > 0 && i < objectIds.size(); ++i)
        clash = usedIds.Find(objectIds[i]) != nullptr;
    // Patch every slot with its target's id: the slots that hold a position
    // first (all of them when the ids moved, else those not patched yet),
    // then the targets left, whose look-ups land anywhere in the
    // registration table (the ones a few slots ahead are fetched meanwhile).
    if (clash)
    {
        for (std::uint32_t& id : objectIds)
            id = TakeId(id);
        slotsPatched = 0;
        slotsWaiting.clear();
    }
    for (const std::uint32_t waiting : slotsWaiting)
    {
        const std::uint64_t slot = slots[waiting];
        StoreLittle4(buffer + SlotOffset(slot), objectIds[SlotPlace(slot) - 1]);
    }
    for (std::size_t k = slotsPatched; k < slots.size(); ++k)
    {
        const std::uint32_t place = SlotPlace(slots[k]);
        if (place != 0)
            StoreLittle4(buffer + SlotOffset(slots[k]), objectIds[place - 1]);
    }
    const std::size_t slotCount = linkSlots.size();
    constexpr std::size_t Ahead = 16;
    for (std::size_t s = 0; s < slotCount; ++s)
    {
        if (s + Ahead < slotCount && heldMark == 0)
            registered.Prefetch(reinterpret_cast<StreamKey>(linkSlots[s + Ahead].target));
        const LinkSlot& slot = linkSlots[s];
        const std::uint32_t* id = FindSavedId(slot.target);
        if (!id)
        {
            if (report)
                Log::Error("Stream::Save: link to %s '%s', which was not registered", TypeNameOf(slot.target),
                           slot.target->GetName().GetText());
            return Fail();
        }
        StoreLittle4(buffer + slot.offset, *id);
    }
    return true;
}

// --- Readers ----------------------------------------------------------------

bool Stream::Take(std::int64_t bytes)
{
    if (!readBuffer || failed || bytes < 0 || bytes > length - position)
        return Fail();
    return true;
}

bool Stream::ReadValues4(int count, std::int32_t* values)
{
    return ReadValues4(count, reinterpret_cast<std::uint32_t*>(values));
}

bool Stream::ReadValues4(int count, std::uint32_t* values)
{
    if (count < 0 || count > INT_MAX / 4 || !Take(4 * count))
        return Fail();
    position += SystemCalls::ReadBlock4(readBuffer + position, count, values);
    return true;
}

bool Stream::ReadValues4(int count, float* values)
{
    if (count < 0 || count > INT_MAX / 4 || !Take(4 * count))
        return Fail();
    position += SystemCalls::ReadBlock4(readBuffer + position, count, values);
    return true;
}

bool Stream::ReadValue8(double& value)
{
    value = 0.0;
    return ReadValues8(1, &value);
}

bool Stream::ReadValues8(int count, double* values)
{
    if (count < 0 || count > INT_MAX / 8 || !Take(8 * count))
        return Fail();
    position += SystemCalls::ReadBlock8(readBuffer + position, count, values);
    return true;
}

bool Stream::ReadBool(bool& value)
{
    value = false;
    return ReadBools(1, &value);
}

bool Stream::ReadBools(int count, bool* values)
{
    if (count < 0 || !Take(count))
        return Fail();
    for (int i = 0; i < count; ++i)
        values[i] = readBuffer[position++] != 0;
    return true;
}

bool Stream::ReadByte(std::uint8_t& value)
{
    value = 0;
    return ReadBytes(1, &value);
}

bool Stream::ReadBytes(int count, void* bytes)
{
    if (count < 0 || !Take(count))
        return Fail();
    if (count > 0)
        std::memcpy(bytes, readBuffer + position, static_cast<std::size_t>(count));
    position += count;
    return true;
}

bool Stream::ReadString(String& text)
{
    text = String();
    std::int32_t n = 0;
    if (!ReadValue4(n))
        return false;
    if (n <= 0)
        return true;
    if (!Take(n))
        return false;
    text = String(n, readBuffer + position);
    position += n;
    return true;
}

bool Stream::ReadTextRest(const char*& text, int& textLength)
{
    text = "";
    textLength = 0;
    std::int32_t n = 0;
    if (!ReadValue4(n))
        return false;
    if (n <= 0)
        return true;
    if (!Take(n))
        return false;
    text = readBuffer + position;
    textLength = n;
    position += n;
    return true;
}

bool Stream::ReadCount(int& count, int elementSize)
{
    count = 0;
    std::int32_t n = 0;
    if (!ReadValue4(n))
        return false;
    const std::int64_t size = elementSize > 0 ? elementSize : 1;
    if (n < 0 || static_cast<std::int64_t>(n) * size > GetBytesLeft())
        return Fail();
    count = n;
    return true;
}

std::int64_t Stream::LoadRoomFor(int dataLength)
{
    const std::int64_t least = std::int64_t(64) << 20;
    const std::int64_t room = 16 * static_cast<std::int64_t>(dataLength > 0 ? dataLength : 0);
    return room > least ? room : least;
}

bool Stream::TakeLoadRoom(std::int64_t bytes)
{
    if (!readBuffer)
        return true;
    if (bytes < 0 || bytes > loadRoom)
    {
        Log::Error("Stream::Load: the stream asks for more memory than its length allows");
        return Fail();
    }
    loadRoom -= bytes;
    return true;
}

// --- Load -------------------------------------------------------------------

bool Stream::Load(const char* data, int dataLength)
{
    const HashTable<String, FactoryFunction>* factories = Object::GetFactoryRegistry();
    if (!factories)
    {
        Log::Error("Stream::Load: no factory registry");
        return false;
    }
    if (!data || dataLength <= HeaderLength - 1)
        return false;
    version = StreamFormatVersion::Parse(data);
    if (!version.IsValid())
        return false;

    FreeLoad(true);
    ResetMaps();
    ReleaseTopLevel();
    TakeSpare(linkRecords);
    TakeSpare(ownedRecords);
    linkRecords->RemoveAll();
    SystemCalls::Deallocate(buffer);
    buffer = nullptr;
    readBuffer = data + HeaderLength;
    length = dataLength - HeaderLength;
    position = 0;
    loadRoom = LoadRoomFor(dataLength);
    failed = false;

    bool loaded = false;
    {
        // The objects and names the records make take their memory from
        // blocks, one after another in the order they are read.
        BlockHeap::Scope blocks;
        loaded = LoadBody();
    }
    FreeSchema();
    if (!loaded)
    {
        FreeLoad(true);
        ResetMaps();
        ReleaseTopLevel();
        KeepSpare(ownedRecords);
        KeepSpare(linkRecords);
    }
    readBuffer = nullptr;
    length = 0;
    position = 0;
    return loaded;
}

bool Stream::LoadBody()
{
    int count = 0;
    if (!ReadCount(count, MinExternalSize))
    {
        Log::Error("Stream::Load: bad external reference count");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        External entry{String(), String(), nullptr};
        if (!ReadValue4(id) || !ReadString(entry.streamName) || !ReadString(entry.objectName))
        {
            Log::Error("Stream::Load: external reference %d is cut short", i);
            return false;
        }
        externalOrder.Append(static_cast<StreamKey>(id));
        externals.Insert(static_cast<StreamKey>(id), entry); // a repeated id keeps its first entry
    }

    const bool hasSchema = !version.IsOlderThan(StreamFormatVersion(1, 4));
    if (hasSchema && !LoadSchema())
        return false;
    const bool noMembers = !hasSchema || schema->GetQuantity() == 0;

    // The last type met and its factory: records of one type tend to follow
    // each other.
    const char* lastName = nullptr;
    int lastLength = -1;
    FactoryFunction lastFactory = nullptr;
    while (position < length)
    {
        const char* name = nullptr;
        int nameLength = 0;
        if (!ReadText(name, nameLength))
        {
            Log::Error("Stream::Load: record is cut short");
            return false;
        }
        const bool isTopLevel =
            nameLength == TopLevelMarker.GetLength() &&
            std::memcmp(name, TopLevelMarker.GetText(), static_cast<std::size_t>(nameLength)) == 0;
        if (isTopLevel && !ReadText(name, nameLength))
        {
            Log::Error("Stream::Load: record is cut short");
            return false;
        }
        FactoryFunction factory = nullptr;
        if (nameLength == lastLength && SameBytes(name, lastName, nameLength))
        {
            factory = lastFactory;
        }
        else
        {
            factory = Object::FindFactory(name, nameLength);
            lastName = name;
            lastLength = nameLength;
            lastFactory = factory;
        }
        if (!factory)
        {
            const String typeName(nameLength, name);
            Log::Error("Stream::Load: no factory for type %s", typeName.GetText());
            return Fail();
        }
        Object* object = factory();
        if (!object)
        {
            const String typeName(nameLength, name);
            Log::Error("Stream::Load: the factory of type %s created nothing", typeName.GetText());
            return Fail();
        }
        AppendGrowing(createdObjects, object);
        StreamLink* record = ownedRecords->Make(object);
        object->Load(*this, record);
        if (failed)
        {
            const String typeName(nameLength, name);
            Log::Error("Stream::Load: record of type %s is damaged", typeName.GetText());
            return false;
        }
        if (hasSchema)
        {
            // Most records carry neither members nor dynamic attributes:
            // with no member list stored, a zero count ends the record.
            std::uint32_t dynamicCount = 1;
            if (noMembers && length - position >= 4)
                std::memcpy(&dynamicCount, readBuffer + position, 4);
            if (dynamicCount == 0)
                position += 4;
            else if (!LoadAttributes(object))
                return Fail();
        }
        if (isTopLevel)
            Insert(object);
        // The record and those of the objects read inline with it are
        // complete: their ids go to the list of the load, and the records
        // serve the next one.
        linkRecords->Harvest();
        ownedRecords->RemoveAll();
    }
    return BuildLinkIndex();
}

bool Stream::LoadSchema()
{
    FreeSchema();
    schema = std::make_unique<HashTable<String, SchemaMembers*>>(128);
    int classCount = 0;
    if (!ReadCount(classCount, MinSchemaClassSize))
    {
        Log::Error("Stream::Load: bad schema class count");
        return false;
    }
    for (int c = 0; c < classCount; ++c)
    {
        String className;
        int memberCount = 0;
        if (!ReadString(className) || !ReadCount(memberCount, MinSchemaMemberSize))
        {
            Log::Error("Stream::Load: schema class %d is damaged", c);
            return false;
        }
        auto* members = new SchemaMembers;
        // A class met twice keeps its first member list.
        if (!schema->Insert(className, members))
        {
            delete members;
            members = nullptr;
        }
        for (int m = 0; m < memberCount; ++m)
        {
            String typeName;
            std::int32_t id = 0;
            std::uint8_t flags = 0;
            if (!ReadString(typeName) || !ReadValue4(id) || !ReadByte(flags))
            {
                Log::Error("Stream::Load: schema of class %s is cut short", className.GetText());
                return false;
            }
            // A member's value has no stored length: without its attribute
            // class it cannot be read or skipped.
            const Rtti* type = FindRtti(typeName);
            if (!IsAttributeClass(type))
            {
                Log::Error("Stream::Load: member type %s of class %s is no attribute class",
                           typeName.GetText(), className.GetText());
                return Fail();
            }
            if (members)
                members->members.Append(new MemberDescriptor(String(), type, id, 0, flags));
        }
    }
    return true;
}

void Stream::FreeSchema()
{
    schemaChains.clear();
    lastSchemaType = nullptr;
    lastSchemaChain = nullptr;
    if (!schema)
        return;
    for (SchemaMembers** entry = schema->GetFirst(); entry; entry = schema->GetNext())
    {
        for (int m = 0; m < (*entry)->members.GetQuantity(); ++m)
            delete (*entry)->members[m];
        delete *entry;
    }
    schema.reset();
}

bool Stream::LoadMemberValues(Object* object)
{
    if (schema->GetQuantity() == 0)
        return true;
    // The stored lists of the object's classes, found once per class.
    const Rtti* objectType = object->GetType();
    if (objectType != lastSchemaType)
    {
        auto found = schemaChains.find(objectType);
        if (found == schemaChains.end())
        {
            std::vector<SchemaLink> chain;
            for (const Rtti* type = objectType; type; type = type->GetBase())
            {
                if (SchemaMembers* const* stored = schema->Find(String(type->GetName())))
                    chain.push_back(SchemaLink{type, *stored});
            }
            found = schemaChains.emplace(objectType, std::move(chain)).first;
        }
        lastSchemaType = objectType;
        lastSchemaChain = &found->second;
    }
    for (const SchemaLink& link : *lastSchemaChain)
    {
        const Rtti* type = link.type;
        const Array<MemberDescriptor*>& members = link.members->members;
        for (int m = 0; m < members.GetQuantity(); ++m)
        {
            const MemberDescriptor* member = members[m];
            // A member the class no longer has, or now carries in another
            // attribute class, is read into a temporary and dropped.
            Pointer<Attribute> attribute = object->getAttributeById(member->GetId());
            if (!attribute || attribute->GetType() != member->GetAttributeType())
            {
                attribute = CreateAttribute(member->GetAttributeType());
                if (!attribute)
                {
                    Log::Error("Stream::Load: no attribute of type %s can be made for member %d of %s",
                               member->GetAttributeType()->GetName(), member->GetId(), type->GetName());
                    return false;
                }
                attribute->CreateValue();
            }
            if (!attribute->LoadValue(*this) || failed)
            {
                Log::Error("Stream::Load: member %d of %s is damaged", member->GetId(), type->GetName());
                return false;
            }
        }
    }
    return true;
}

bool Stream::LoadAttributes(Object* object)
{
    if (!LoadMemberValues(object))
        return false;
    int count = 0;
    if (!ReadCount(count, MinDynamicAttributeSize))
    {
        Log::Error("Stream::Load: bad dynamic attribute count in %s", TypeNameOf(object));
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        String name;
        String typeName;
        if (!ReadString(name) || !ReadString(typeName))
        {
            Log::Error("Stream::Load: dynamic attribute of %s is cut short", TypeNameOf(object));
            return false;
        }
        const Rtti* type = FindRtti(typeName);
        if (!IsAttributeClass(type))
        {
            Log::Error("Stream::Load: dynamic attribute %s has type %s, which is no attribute class",
                       name.GetText(), typeName.GetText());
            return false;
        }
        // The attribute just added, not the first of its name: a name may
        // be carried twice.
        Pointer<Attribute> attribute = object->AddAttribute(name, type);
        if (!attribute)
        {
            Log::Error("Stream::Load: dynamic attribute %s of type %s cannot be made", name.GetText(),
                       typeName.GetText());
            return false;
        }
        if (!attribute->LoadValue(*this) || failed)
        {
            Log::Error("Stream::Load: dynamic attribute %s of type %s is damaged", name.GetText(),
                       typeName.GetText());
            return false;
        }
    }
    return true;
}

StreamLink* Stream::MakeLinkRecord(Object* object)
{
    return ownedRecords->Make(object);
}

// --- Link -------------------------------------------------------------------

bool Stream::Link()
{
    return LinkObjects(nullptr);
}

bool Stream::LinkInGroup(StreamGroup* group)
{
    return LinkObjects(group);
}

bool Stream::LinkObjects(StreamGroup* group)
{
    // Without a group the external references resolve to nothing.
    if (group)
    {
        for (int i = 0; i < externalOrder.GetQuantity(); ++i)
        {
            const StreamKey key = externalOrder[i];
            const External* entry = externals.Find(key);
            Object* object = entry ? group->FindObject(entry->streamName, entry->objectName) : nullptr;
            if (!object)
                return false;
            if (resolvedExternals.Insert(static_cast<std::uint32_t>(key), object))
                externals.Find(key)->object = object;
        }
    }

    objectOrder.RemoveAll();
    objectOrder.SetCapacity(linkRecords->GetQuantity() > 0 ? linkRecords->GetQuantity() : 1, false);
    // Every id is resolved first, then the records are linked in the order
    // they were read; a class's Link gets a record over its ids, and its
    // objects from the resolved ones as long as it asks for its ids in their
    // order (GetLinkedObject). An external taken for an id comes before the
    // record loaded under it.
    const bool withExternals = resolvedExternals.GetQuantity() > 0;
    linkRecords->PrepareLink(
        [this, withExternals](std::uint32_t id)
        {
            if (withExternals)
                return ResolveId(id);
            Object* object = nullptr;
            return id != 0 && linkRecords->Find(id, object) ? object : nullptr;
        },
        !withExternals);

    const auto count = static_cast<std::size_t>(linkRecords->GetQuantity());
    for (std::size_t e = 0; e < count; ++e)
    {
        Object* object = linkRecords->ObjectAt(e);
        if (!object)
            continue;
        StreamLink record(object, linkRecords->IdsAt(e), linkRecords->IdCountAt(e));
        linkRecords->BeginRecord(e);
        object->Link(*this, &record);
        if (object->HasDynamicAttributes())
            object->LinkAttributeValues(*this, &record);
        objectOrder.Append(object);
    }
    linkRecords->EndRecord();

    // Linked objects live through the references linking made.
    FreeLoad(false);
    KeepSpare(ownedRecords);
    KeepSpare(linkRecords);
    return true;
}

Object* Stream::GetLinkedObject(std::uint32_t id) const
{
    if (id == 0)
        return nullptr;
    Object* next = nullptr;
    if (linkRecords->FindNext(id, next))
        return next;
    return ResolveId(id);
}

Object* Stream::ResolveId(std::uint32_t id) const
{
    if (id == 0)
        return nullptr;
    if (resolvedExternals.GetQuantity() > 0)
    {
        if (Object* const* resolved = resolvedExternals.Find(id))
            return *resolved;
    }
    Object* object = nullptr;
    return linkRecords->Find(id, object) ? object : nullptr;
}

} // namespace Fm3
