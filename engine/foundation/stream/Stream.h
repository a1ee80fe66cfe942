#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/ShortCopy.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamKeyTable.h"
#include "engine/foundation/stream/StreamLink.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Fm3
{

class MemberDescriptor;
class Object;
class Rtti;
class StreamGroup;

// Whether moving a float keeps every bit of it (no signalling NaN quietened
// on the way), as the vector registers of these machines do.
#if defined(__x86_64__) || defined(__aarch64__)
inline constexpr bool FloatMovesKeepBits = true;
#else
inline constexpr bool FloatMovesKeepBits = false;
#endif

// The key of the stream's maps: a saved id while loading (zero-extended), an
// object's address while registering.
using StreamKey = std::uintptr_t;

// Turns a set of top-level objects and everything they reference into one
// buffer (".fmof" format) and such a buffer back into linked objects.
//
// Save: Insert the roots, RegisterObjects, Save.
// Load: Load, then Link or LinkInGroup once; then take references to the
// roots (GetObjectCount, GetObjectAt) before the stream goes.
//
// Every writer checks the room left in the save's buffer and every reader
// the bytes left in the input; a refused read or write marks the stream as
// failed (HasError) and the running Save or Load then fails.
class Stream
{
public:
    Stream();
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Roots. Each top-level object holds one reference of the stream.
    bool Insert(Object* object);
    int GetObjectCount() const { return topLevel.GetQuantity(); }
    Object* GetObjectAt(int index) const;
    bool IsTopLevel(const Object* object) const;

    const StreamFormatVersion& GetVersion() const { return version; }
    // Length of the buffer being read or written; 0 when the stream holds none.
    int GetBufferLength() const { return length; }
    // True once a read or write was refused, a record was malformed or a
    // link target was unknown during the current Save or Load.
    bool HasError() const { return failed; }

    // --- Save -------------------------------------------------------------
    // Empties every map, then registers each top-level object in list order
    // with no owner and no stream name.
    void RegisterObjects();
    // Writes the stream into a new buffer of bufferLength bytes (a stream
    // saved before may leave room after them); the caller frees it with
    // SystemCalls::Deallocate. On failure null and 0 are handed out.
    bool Save(char*& buffer, int& bufferLength);

    // Registration primitives used by Object::Register.
    // Load: enters the record of the object saved under id (the load fails
    // when another record has the id). Registration: enters the object.
    bool AddLinkRecord(std::uint32_t id, StreamLink* record);
    bool AddLinkRecord(const Object* object, StreamLink* record = nullptr);
    void AppendObject(Object* object);
    // Both at once, as Object::Register does for an object saved in this
    // stream: false when the object was entered already. Every link
    // registers its target, so most calls come for an object entered
    // already: the object's mark answers both while the stream holds the
    // marks, else one probe of the table.
    bool EnterObject(Object* object)
    {
        if (!object)
            return false;
        const auto at = static_cast<std::uint32_t>(objectOrder.GetQuantity());
        if (heldMark != 0)
        {
            if (object->streamMark == heldMark)
                return false;
            object->streamMark = heldMark;
            object->streamPlace = at;
        }
        else if (!registered.Insert(reinterpret_cast<StreamKey>(object), at))
        {
            return false;
        }
        lastRegistered = nullptr;
        AppendGrowing(objectOrder, object);
        return true;
    }
    // An entry keyed by the object holding the stream name and the object's
    // current name; false when the object already has one.
    bool AddExternalReference(Object* object, const String& streamName);
    void AppendExternal(Object* object);

    // Writers, little-endian, at the current position. The usual cases are
    // written in line; a write without room fails the stream out of line.
    bool WriteValue4(std::int32_t value) { return WriteValue4(static_cast<std::uint32_t>(value)); }
    bool WriteValue4(std::uint32_t value)
    {
        if (!HasWriteRoom(4))
            return Fail();
        StoreLittle4(buffer + position, value);
        position += 4;
        return true;
    }
    bool WriteValue4(float value) { return WriteValue4(std::bit_cast<std::uint32_t>(value)); }
    bool WriteValues4(int count, const std::int32_t* values);
    bool WriteValues4(int count, const std::uint32_t* values);
    bool WriteValues4(int count, const float* values);
    bool WriteValue8(double value);
    bool WriteValues8(int count, const double* values);
    bool WriteBool(bool value);
    bool WriteBools(int count, const bool* values);
    bool WriteByte(std::uint8_t value);
    bool WriteBytes(int count, const void* bytes);
    bool WriteString(const String& text) { return WriteText(text.GetText(), text.GetLength()); }
    // The same stored form from count bytes of text (a name without a String).
    bool WriteText(const char* text, int count)
    {
        if (count < 0 || count > ShortCopyLimit || !HasWriteRoom(4 + count))
            return WriteLongText(text, count);
        StoreLittle4(buffer + position, static_cast<std::uint32_t>(count));
        CopyShortBytes(buffer + position + 4, text, count);
        position += 4 + count;
        return true;
    }
    // The run-time type of the object, without a call while its record is
    // being written.
    const Rtti* GetSavedType(const Object* object) const
    {
        return object == typedObject ? typedType : object->GetType();
    }
    // A 4-byte slot that receives the target's id when the save ends; 0 for null.
    bool WriteLink(const Object* target)
    {
        // A null link, a record's link to its own object and a target found
        // by its registration are written here; the others wait for the end.
        if (HasWriteRoom(4) && slots.size() < slots.capacity())
        {
            std::uint32_t place = 0;
            if (target && target == savingObject)
                place = savingIndex + 1;
            else if (target && savingObject)
                place = FindPlace(target);
            if (place != 0 || !target)
            {
                slots.push_back(SlotOf(position, place));
                std::memcpy(buffer + position, &place, 4);
                position += 4;
                return true;
            }
        }
        return WriteLinkAside(target);
    }

    // --- Load and link ----------------------------------------------------
    // Reads a whole buffer; the data stays the caller's. A failed load frees
    // every object it created and leaves no roots.
    bool Load(const char* data, int dataLength);
    bool Link();
    bool LinkInGroup(StreamGroup* group);

    // Readers at the current position. A read past the end fails, marks the
    // stream and gives zero (or the empty string).
    bool ReadValue4(std::int32_t& value) { return ReadOne4(value); }
    bool ReadValue4(std::uint32_t& value) { return ReadOne4(value); }
    bool ReadValue4(float& value) { return ReadOne4(value); }
    bool ReadValues4(int count, std::int32_t* values);
    bool ReadValues4(int count, std::uint32_t* values);
    bool ReadValues4(int count, float* values);
    bool ReadValue8(double& value);
    bool ReadValues8(int count, double* values);
    bool ReadBool(bool& value);
    bool ReadBools(int count, bool* values);
    bool ReadByte(std::uint8_t& value);
    bool ReadBytes(int count, void* bytes);
    // A length of 0 or less gives the empty string.
    bool ReadString(String& text);
    // A string in its stored form, handed out as a view of the input (valid
    // while the load runs); the empty view for a length of 0 or less.
    bool ReadText(const char*& text, int& textLength)
    {
        if (readBuffer && !failed && length - position >= 4)
        {
            std::int32_t n = 0;
            LittleOne4(readBuffer + position, n);
            if (n > 0 && n <= length - position - 4)
            {
                text = readBuffer + position + 4;
                textLength = n;
                position += 4 + n;
                return true;
            }
        }
        return ReadTextRest(text, textLength);
    }
    // Reads an int32 count and checks it before anything is allocated:
    // count >= 0 and count x elementSize within the bytes left. A bad count
    // marks the stream and gives 0.
    bool ReadCount(int& count, int elementSize);
    // Bytes left to read.
    int GetBytesLeft() const { return length - position; }
    // Takes bytes from what one load may allocate beyond the input it reads
    // (blocks sized by a stored maximum rather than by stored elements):
    // sixteen times the stream's length, at least 64 MiB. When too little is
    // left the stream is marked and false returned; outside a load every
    // request is granted.
    bool TakeLoadRoom(std::int64_t bytes);
    std::int64_t GetLoadRoomLeft() const { return loadRoom; }
    static std::int64_t LoadRoomFor(int dataLength);
    // A link record owned by the running load (freed after the link pass or
    // with a failed load), for an object that an attribute reads inline.
    StreamLink* MakeLinkRecord(Object* object);
    // Marks the running save or load as failed, as a refused read does; for
    // the checks of a class's own Load. Always false.
    bool Fail();

    // The object a saved id stands for: the resolved externals first, then
    // the loaded objects; null for 0 and for an id neither holds.
    Object* GetLinkedObject(std::uint32_t id) const;

    // For the group: the external references in registration (or file) order.
    int GetExternalReferenceCount() const { return externalOrder.GetQuantity(); }
    // The entry at that position (clamped). The object is the registered one
    // while saving, or what the link pass resolved the entry to (else null).
    void GetExternalReference(int index, String& streamName, Object*& object) const;

private:
    // One stored 4-byte value in the machine's byte order: one copy on a
    // little-endian host, byte by byte on any other.
    template <typename T>
    static void LittleOne4(const char* source, T& value)
    {
        static_assert(sizeof(T) == 4);
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&value, source, 4);
        else
            SystemCalls::ReadBlock4(source, 1, &value);
    }
    // The readers' checks in line; what a refusal does out of line.
    template <typename T>
    bool ReadOne4(T& value)
    {
        if (readBuffer && !failed && length - position >= 4) [[likely]]
        {
            LittleOne4(readBuffer + position, value);
            position += 4;
            return true;
        }
        value = T();
        return Fail();
    }
    // ReadText for all but a whole text of at least one byte.
    bool ReadTextRest(const char*& text, int& textLength);

    struct External
    {
        String streamName;
        String objectName;
        Object* object; // registered object, or the object resolved by linking
    };

    struct LinkSlot
    {
        int offset;
        const Object* target;
    };

    // Save: what CollectSchema and ComputeLength learnt of each object of
    // objectOrder, kept for writing its record.
    struct RecordPlan
    {
        int streamSize;
        bool hasMembers; // the object's class or a base declares members
    };
    // Appends with the capacity doubled when full: the object lists of one
    // save or load grow to one entry per record, far past the arrays' own
    // steps. The growing is out of line.
    static void AppendGrowing(Array<Object*>& list, Object* object)
    {
        const int at = list.GetQuantity();
        if (at >= list.GetMaxQuantity())
        {
            AppendGrowingFull(list, object);
            return;
        }
        list.SetQuantity(at + 1);
        list.GetArray()[at] = object;
    }
    [[gnu::noinline]] static void AppendGrowingFull(Array<Object*>& list, Object* object);

    // Save: whether bytes more fit in the buffer of the running save.
    bool HasWriteRoom(int bytes) const { return bytes <= writeLimit - position; }
    // Stores a value in the stream's little-endian byte order: one copy on a
    // little-endian host, byte by byte on any other. Where moving a float
    // keeps its bits, the copy is a float's: a store of that type cannot
    // change the stream's own fields (a byte copy could), which then stay
    // at hand across the writes of a record.
    static void StoreLittle4(char* at, std::uint32_t value)
    {
        if constexpr (std::endian::native == std::endian::little && FloatMovesKeepBits)
        {
            typedef float UnalignedFloat __attribute__((aligned(1)));
            *reinterpret_cast<UnalignedFloat*>(at) = std::bit_cast<float>(value);
        }
        else if constexpr (std::endian::native == std::endian::little)
        {
            std::memcpy(at, &value, 4);
        }
        else
        {
            for (int b = 0; b < 4; ++b)
                at[b] = static_cast<char>(value >> (8 * b));
        }
    }
    bool WriteLongText(const char* text, int count);
    // WriteLink for a target that is looked up at the end of the save, and
    // for every case the writer in line does not take.
    bool WriteLinkAside(const Object* target);
    // A saved object's position in objectOrder plus one, found by its
    // registration (its mark, or near where the table put it); 0 when it is
    // not there. Only while every object stands in objectOrder where it was
    // registered.
    std::uint32_t FindPlace(const Object* target) const
    {
        if (heldMark != 0)
            return target->streamMark == heldMark ? target->streamPlace + 1 : 0;
        const std::uint32_t* at = registered.FindNear(reinterpret_cast<StreamKey>(target));
        return at ? *at + 1 : 0;
    }
    // The position its registration gave the object, or null.
    const std::uint32_t* FindRegistered(const Object* object) const
    {
        if (heldMark != 0)
            return object->streamMark == heldMark ? &object->streamPlace : nullptr;
        return registered.Find(reinterpret_cast<StreamKey>(object));
    }
    // The objects' marks, one stream at a time: true when this stream took
    // them (its next mark then in heldMark), false when another stream
    // holds them or no mark is left.
    bool TakeMarks();
    void GiveMarksBack();
    // From marks to the table, for a registration that enters or lists
    // objects on its own (AddLinkRecord, AppendObject) and for a save whose
    // marks were overwritten since: every object of objectOrder entered
    // with its position, as registration gave it.
    void EnterOrderInTable();

    void ResetMaps();
    bool SaveRecords(char*& outBuffer, int& outLength);
    void ReleaseTopLevel();
    void FreeLoad(bool destroyObjects);
    bool Reserve(std::int64_t bytes);
    bool Take(std::int64_t bytes);
    bool LoadBody();
    // Makes the look-up of the loaded records by id; fails the load when an
    // id is repeated.
    bool BuildLinkIndex();
    // GetLinkedObject without the list of the record being linked.
    Object* ResolveId(std::uint32_t id) const;
    bool LoadRecord(bool isTopLevel, const String& typeName);
    bool LoadSchema();
    void FreeSchema();
    bool LoadAttributes(Object* object);
    bool LoadMemberValues(Object* object);
    bool CollectSchema();
    // Without report, a failure is only returned, not logged.
    std::int64_t AttributeBytes(Object* object, bool report = true);
    bool WriteAttributes(Object* object);
    bool LinkObjects(StreamGroup* group);
    std::int64_t ComputeLength();
    // Marks in rootFlags the records of objectOrder that are roots.
    void MarkRoots();
    // CollectSchema and ComputeLength in one walk of the objects; -1, and
    // nothing logged, when either would fail.
    std::int64_t PlanRecords();
    // Their shared steps. The bytes before the records (header, externals,
    // schema class count) and those of the schema.
    std::int64_t HeadBytes() const;
    std::int64_t SchemaBytes() const;
    // Enters the classes of the type that declare members and were not met;
    // hasMembers tells whether any of them declares some. False when a
    // member has no attribute class (logged with report).
    bool EnterClasses(const Rtti* objectType, HashSet<const Rtti*>& met, bool report, bool& hasMembers);
    // The class part of the plan of objectOrder[index], walking the classes
    // only when the object's dynamic type differs from the one before.
    bool PlanClasses(int index, const std::type_info*& lastType, bool& lastHasMembers, HashSet<const Rtti*>& met,
                     bool report);
    // The record's root marker, stream size (kept in its plan) and
    // attributes; -1 on a fault (logged with report).
    std::int64_t RecordBytes(int index, const StreamFormatVersion& version, bool report);
    // With sized false every record's stated size is asked right before it
    // is written and the buffer grows when it is short; a fault is then only
    // returned, not logged.
    bool WriteRecords(bool sized);
    // Room for bytes more in the buffer of the running save, its written
    // part kept; false (and the save failed) when there is no memory.
    [[gnu::noinline]] bool GrowBuffer(int bytes);
    // Takes the run-time type of the record's object, whose dynamic type
    // differs from the record before; with sized false, false when its
    // classes declare members.
    [[gnu::noinline]] bool TakeRecordType(const Object* object, const std::type_info* dynamicType,
                                          bool sized);
    std::uint32_t TakeId(std::uint32_t id);
    // The id a link to the target is patched with; null when none was given.
    const std::uint32_t* FindSavedId(const Object* target);

    StreamFormatVersion version;
    Array<Object*> topLevel;
    StreamKeyTable<StreamKey> topLevelSet;
    // Load: saved id -> record of the object loaded under it.
    class LinkIndex;
    std::unique_ptr<LinkIndex> linkRecords;
    // Registration: the objects entered so far (made by RegisterObjects),
    // each with the position it takes in objectOrder.
    // Placed by address in steps of 32 bytes, about the least an object takes.
    StreamKeyTable<StreamKey, 5> registered;
    Array<Object*> objectOrder;
    HashTable<StreamKey, External> externals;
    Array<StreamKey> externalOrder;
    HashTable<std::uint32_t, Object*> resolvedExternals;

    // Records and objects made by the running load; freed with the records.
    class RecordPool;
    std::unique_ptr<RecordPool> ownedRecords;
    Array<Object*> createdObjects;

    // Load: the stored schema, class name -> its members (descriptors
    // without names, offset 0), kept while the records are read.
    struct SchemaMembers
    {
        Array<MemberDescriptor*> members{1, 1};
    };
    std::unique_ptr<HashTable<String, SchemaMembers*>> schema;
    // Load: per class of a loaded object, the stored lists of its classes
    // that have one, most derived first; the last class met kept at hand.
    struct SchemaLink
    {
        const Rtti* type;
        SchemaMembers* members;
    };
    std::unordered_map<const Rtti*, std::vector<SchemaLink>> schemaChains;
    const Rtti* lastSchemaType = nullptr;
    const std::vector<SchemaLink>* lastSchemaChain = nullptr;
    // Save: the classes of the saved objects that declare members.
    Array<const Rtti*> schemaClasses;

    // Save state, rebuilt for every save: the id written for each external
    // key and for each object of objectOrder, and the ids given out one by
    // one (the externals', and the records' when checksums meet).
    StreamKeyTable<StreamKey> finalIds;
    std::vector<std::uint32_t> objectIds;
    // Objects by first position in objectOrder, made only when one was
    // appended away from its registration.
    StreamKeyTable<StreamKey> appendedAt;
    StreamKeyTable<std::uint32_t> usedIds; // 0 is never given and never entered
    // Save: whether each object of objectOrder is a root.
    std::vector<bool> rootFlags;
    std::vector<LinkSlot> linkSlots;
    // Save: every link slot in order, its offset and its place: its
    // target's position in objectOrder plus one when that was found as it
    // was written, else 0 (no object, or a target left to linkSlots). The
    // slot holds its place until it is patched with the target's id.
    std::vector<std::uint64_t> slots;
    static std::uint64_t SlotOf(int offset, std::uint32_t place)
    {
        return static_cast<std::uint32_t>(offset) | static_cast<std::uint64_t>(place) << 32;
    }
    static int SlotOffset(std::uint64_t slot) { return static_cast<int>(static_cast<std::uint32_t>(slot)); }
    static std::uint32_t SlotPlace(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
    // Save: the slots patched while the records are written (those before
    // slotsPatched, but for the ones listed in slotsWaiting, whose targets
    // came too late).
    std::size_t slotsPatched = 0;
    std::vector<std::uint32_t> slotsWaiting;
    std::vector<RecordPlan> recordPlans;
    // The length of the stream's last save: the room the next one starts
    // with (0 before the first).
    int lastSavedLength = 0;
    // Save: whether a record of the running save carries attributes; the
    // object whose record is being written, the run-time type of its
    // dynamic type and that dynamic type (kept from record to record).
    bool wroteAttributes = false;
    const Object* typedObject = nullptr;
    const Rtti* typedType = nullptr;
    const std::type_info* typedDynamicType = nullptr;
    // Registration: the object entered last and its position, until it is
    // appended; irregular once an object is appended elsewhere than right
    // after its own registration (then ids are found by the general rule).
    const Object* lastRegistered = nullptr;
    std::uint32_t lastRegisteredAt = 0;
    // Registration by marks: the mark this stream writes and reads while it
    // holds the objects' marks (else 0), and the one its last registration
    // gave its objects (0 when they went into the table).
    std::uint32_t heldMark = 0;
    std::uint32_t registeredMark = 0;
    bool orderIrregular = false;
    // Save: the object whose record is being written and its position,
    // when a link to it may take that position as it stands; then every
    // object stands in objectOrder where it was registered, and a link's
    // target is found by its registration.
    const Object* savingObject = nullptr;
    std::uint32_t savingIndex = 0;
    // Save: room for checking the record ids for repeats.
    std::vector<std::uint32_t> idLateComers;
    std::vector<std::uint32_t> idPlaceBits;

    char* buffer;
    const char* readBuffer;
    int length;
    int position;
    std::int64_t loadRoom;
    bool failed;
    // Save: the length of the buffer while it is written and no write has
    // failed; else -1, so that no write finds room.
    int writeLimit = -1;
};

} // namespace Fm3
