#include "engine/foundation/object/Object.h"

#include "engine/foundation/core/BlockHeap.h"
#include "engine/foundation/core/GlobalLock.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Attribute.h"
#include "engine/foundation/object/DynamicAttributeDescriptor.h"
#include "engine/foundation/object/MemberDescriptor.h"
#include "engine/foundation/object/ReflectedMethod.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/foundation/stream/StreamLink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Fm3
{

// The parts few objects ever use.
struct Object::RarelyUsed
{
    RarelyUsed() : dynamicAttributes(1, 1), reserved(1, 1) {}

    Array<DynamicAttributeDescriptor*> dynamicAttributes;
    Array<int> reserved;
};

namespace
{
// Guards the live-object registry and its pointer; constant-initialised,
// as objects may be made from static initialisers of any unit.
std::mutex liveLock;
} // namespace

// The set of live objects: a dense list of entries, each object keeping the
// position of its own (free positions are reused, the latest freed first),
// so that listing and unlisting an object touches one entry and allocates
// nothing of its own. Each entry keeps the number under which it was
// listed; the leak report lists the objects in the order of a
// HashSet<Object*> of 1021 buckets (ascending bucket, most recently listed
// first within a bucket). The registry's own lock guards it.
class Object::LiveRegistry
{
public:
    static constexpr int ReportBuckets = 1021;

    LiveRegistry() = default;
    LiveRegistry(const LiveRegistry&) = delete;
    LiveRegistry& operator=(const LiveRegistry&) = delete;

    void Insert(Object* object)
    {
        std::uint32_t slot;
        if (!freeSlots.empty())
        {
            slot = freeSlots.back();
            freeSlots.pop_back();
        }
        else
        {
            slot = static_cast<std::uint32_t>(entries.size());
            entries.push_back(Entry{nullptr, 0});
        }
        entries[slot] = Entry{object, ++listed};
        object->liveSlot = slot;
        ++quantity;
    }

    void Remove(Object* object)
    {
        // An object listed before the registry was last destroyed has no
        // entry here: its position holds another object or nothing.
        const std::uint32_t slot = object->liveSlot;
        if (slot >= entries.size() || entries[slot].object != object || entries[slot].order == 0)
            return;
        entries[slot] = Entry{nullptr, 0};
        freeSlots.push_back(slot);
        --quantity;
    }

    int GetQuantity() const { return quantity; }

    // The listed objects in report order.
    std::vector<const Object*> Ordered() const
    {
        struct Item
        {
            int bucket;
            std::uint64_t order;
            const Object* object;
        };
        std::vector<Item> items;
        items.reserve(static_cast<std::size_t>(quantity));
        for (const Entry& entry : entries)
        {
            if (entry.object && entry.order != 0)
                items.push_back(
                    {HashBucket(HashKeyWord(entry.object), ReportBuckets), entry.order, entry.object});
        }
        std::sort(items.begin(), items.end(),
                  [](const Item& a, const Item& b)
                  { return a.bucket != b.bucket ? a.bucket < b.bucket : a.order > b.order; });
        std::vector<const Object*> ordered;
        ordered.reserve(items.size());
        for (const Item& item : items)
            ordered.push_back(item.object);
        return ordered;
    }

private:
    // A free entry has no object and order 0 (the first object listed is
    // number 1).
    struct Entry
    {
        Object* object;
        std::uint64_t order;
    };

    std::vector<Entry> entries;
    std::vector<std::uint32_t> freeSlots;
    int quantity = 0;
    std::uint64_t listed = 0;
};

// Both registries are constant-initialised: objects and factories may be
// made from static initialisers of any unit.
Object::LiveRegistry* Object::liveObjects = nullptr;

namespace
{
HashTable<String, FactoryFunction>* factoryRegistry = nullptr;
// The same entries by name for look-ups.
struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
std::unordered_map<std::string, FactoryFunction, NameHash, std::equal_to<>>* factoryIndex = nullptr;

const StreamFormatVersion version102(1, 2);

// The reflected forms of Object's methods.
void LogInfoMethod(const String& text)
{
    Log::Info("%s", text.GetText());
}

Pointer<Attribute> GetAttributeByIdMethod(Object* object, int id)
{
    return object ? object->getAttributeById(id) : Pointer<Attribute>();
}
} // namespace

FM3_IMPLEMENT_TYPE(Object, "Fm3.Object", RttiObject)

void* Object::operator new(std::size_t size)
{
    if (void* piece = BlockHeap::Take(size))
        return piece;
    return ::operator new(size);
}

void Object::operator delete(void* memory, std::size_t size)
{
    if (BlockHeap::Holds(memory))
        BlockHeap::Give(memory, size);
    else
        ::operator delete(memory);
}

Object::Object() : references(0), liveSlot(0), rarelyUsed(nullptr)
{
    std::lock_guard<std::mutex> guard(liveLock);
    if (!liveObjects)
        liveObjects = new LiveRegistry;
    liveObjects->Insert(this);
}

Object::~Object()
{
    {
        std::lock_guard<std::mutex> guard(liveLock);
        if (liveObjects)
            liveObjects->Remove(this);
    }
    if (rarelyUsed)
    {
        Array<DynamicAttributeDescriptor*>& dynamics = rarelyUsed->dynamicAttributes;
        for (int i = 0; i < dynamics.GetQuantity(); ++i)
            delete dynamics[i];
        delete rarelyUsed;
    }
}

const Array<DynamicAttributeDescriptor*>& Object::GetDynamicAttributes() const
{
    static const Array<DynamicAttributeDescriptor*> none(0, 0);
    return rarelyUsed ? rarelyUsed->dynamicAttributes : none;
}

Array<DynamicAttributeDescriptor*>& Object::GetDynamicAttributes()
{
    if (!rarelyUsed)
        rarelyUsed = new RarelyUsed;
    return rarelyUsed->dynamicAttributes;
}

bool Object::Query(const void*) const
{
    return false;
}

void Object::SetName(const String& newName)
{
    name = newName;
}

Object* Object::FindObjectNamed(const String& objectName)
{
    return name == objectName ? this : nullptr;
}

void Object::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    if (name == objectName)
        found.Append(this);
}

void Object::Load(Stream& stream, StreamLink* record)
{
    if (stream.GetBufferLength() == 0)
        return;
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    stream.AddLinkRecord(id, record);
    // The name is made once, in place; SetName is still called (with the
    // name itself, which the base takes as it is) for the classes that
    // follow a change of name.
    const char* loadedName = nullptr;
    int loadedLength = 0;
    stream.ReadText(loadedName, loadedLength);
    name.SetText(loadedLength, loadedName);
    SetName(name);
    if (stream.GetVersion().IsOlderThan(version102))
    {
        std::uint32_t dropped = 0;
        stream.ReadValue4(dropped);
    }
}

void Object::Link(Stream&, StreamLink*)
{
}

bool Object::Register(Stream& stream, Object*, const char* streamName)
{
    if (streamName)
    {
        if (stream.AddExternalReference(this, String(streamName)))
            stream.AppendExternal(this);
        return false;
    }
    if (!stream.EnterObject(this))
        return false;
    // The values of the dynamic attributes may hold objects of their own
    // that the stream must save too.
    if (HasDynamicAttributes())
    {
        Array<Pointer<Attribute>> attributes;
        GetAttributeSnapshot(attributes);
        for (int i = 0; i < attributes.GetQuantity(); ++i)
            attributes[i]->RegisterValue(stream, this, nullptr);
    }
    return true;
}

void Object::Save(Stream& stream)
{
    const Rtti* type = stream.GetSavedType(this);
    stream.WriteText(type->GetName(), type->GetNameLength());
    stream.WriteLink(this);
    stream.WriteString(name);
}

int Object::GetMemorySize() const
{
    return static_cast<int>(sizeof(Object)) + name.GetLength();
}

int Object::GetStreamSize(const StreamFormatVersion& version) const
{
    int size = 12 + GetType()->GetNameLength() + name.GetLength();
    if (version.IsOlderThan(version102))
        size += 4;
    return size;
}

Pointer<Object> Object::Copy()
{
    // The group holds this object while it works; keep our own count on it
    // so that an object nobody holds yet is not deleted by the group, and
    // hand the count back afterwards without deleting.
    IncrementReferences();

    Pointer<Object> copy;
    char* buffer = nullptr;
    int length = 0;
    {
        StreamGroup group(String("ROOT"));
        Stream* root = group.GetStream(String("ROOT"));
        if (root && group.Insert(this))
        {
            root->RegisterObjects();
            if (group.DistributeObjects() && root->Save(buffer, length) && root->Load(buffer, length) &&
                root->LinkInGroup(&group))
            {
                copy = root->GetObjectAt(0);
            }
        }
        SystemCalls::Deallocate(buffer);
    }

    references.fetch_sub(1, std::memory_order_acq_rel);
    return copy;
}

Pointer<Attribute> Object::GetAttribute(const String& attributeName)
{
    Pointer<Attribute> attribute;
    const Array<DynamicAttributeDescriptor*>& dynamics =
        static_cast<const Object*>(this)->GetDynamicAttributes();
    for (int i = 0; i < dynamics.GetQuantity(); ++i)
    {
        if (dynamics[i]->GetName() == attributeName)
        {
            dynamics[i]->GetAttribute(attribute, this);
            return attribute;
        }
    }
    if (MemberDescriptor* member = GetType()->FindMember(attributeName))
        member->GetAttribute(attribute, this);
    return attribute;
}

Pointer<Attribute> Object::getAttributeById(int id)
{
    Pointer<Attribute> attribute;
    for (const Rtti* type = GetType(); type; type = type->GetBase())
    {
        const Array<MemberDescriptor*>& members = type->GetMembers();
        for (int i = 0; i < members.GetQuantity(); ++i)
        {
            if (members[i]->GetId() == id)
            {
                members[i]->GetAttribute(attribute, this);
                return attribute;
            }
        }
    }
    return attribute;
}

Pointer<Attribute> Object::AddAttribute(const String& attributeName, const Rtti* attributeType)
{
    DynamicAttributeDescriptor* descriptor = new DynamicAttributeDescriptor(attributeName, attributeType);
    {
        GlobalLockGuard guard;
        GetDynamicAttributes().Append(descriptor);
    }
    Pointer<Attribute> attribute;
    descriptor->GetAttribute(attribute, this);
    return attribute;
}

void Object::GetAttributeNames(Array<String>& names) const
{
    GlobalLockGuard guard;
    const Array<DynamicAttributeDescriptor*>& dynamics = GetDynamicAttributes();
    for (int i = 0; i < dynamics.GetQuantity(); ++i)
        names.Append(dynamics[i]->GetName());
}

void Object::GetAttributeSnapshot(Array<Pointer<Attribute>>& attributes) const
{
    attributes.RemoveAll();
    if (!rarelyUsed)
        return;
    GlobalLockGuard guard;
    const Array<DynamicAttributeDescriptor*>& dynamics = GetDynamicAttributes();
    attributes.SetCapacity(dynamics.GetQuantity() > 0 ? dynamics.GetQuantity() : 1, false);
    for (int i = 0; i < dynamics.GetQuantity(); ++i)
    {
        Pointer<Attribute> attribute;
        dynamics[i]->GetAttribute(attribute, const_cast<Object*>(this));
        if (attribute)
            attributes.Append(attribute);
    }
}

void Object::LinkAttributeValues(Stream& stream, StreamLink* record)
{
    Array<Pointer<Attribute>> attributes;
    GetAttributeSnapshot(attributes);
    for (int i = 0; i < attributes.GetQuantity(); ++i)
        attributes[i]->LinkValue(stream, record);
}

void Object::RegisterMethods()
{
    // Each is skipped when its function is known already.
    ClassType().RegisterStaticMethod(AsReflectedFunction(&LogInfoMethod), "void logInfo(String s)");
    ClassType().RegisterMethod(AsReflectedFunction(&GetAttributeByIdMethod),
                               "Fm3.Attribute getAttributeById(int id)");
}

bool Object::RegisterFactory()
{
    static bool queued = false;
    if (!queued)
    {
        Main::AddInitializer(&Object::InitializeFactory, 2);
        Main::AddTerminator(&Object::TerminateFactory);
        queued = true;
    }
    return true;
}

void Object::InitializeFactory()
{
    RegisterMethods();
    InstallFactory(ClassType(), &Object::Factory);
}

void Object::TerminateFactory()
{
    GlobalLockGuard guard;
    delete factoryIndex;
    factoryIndex = nullptr;
    delete factoryRegistry;
    factoryRegistry = nullptr;
}

Object* Object::Factory()
{
    return nullptr;
}

HashTable<String, FactoryFunction>* Object::GetFactoryRegistry()
{
    return factoryRegistry;
}

void Object::InstallFactory(const Rtti& type, FactoryFunction factory)
{
    GlobalLockGuard guard;
    if (!factoryRegistry)
    {
        factoryRegistry = new HashTable<String, FactoryFunction>(256);
        factoryIndex = new std::unordered_map<std::string, FactoryFunction, NameHash, std::equal_to<>>(512);
    }
    auto enter = [factory](const char* name)
    {
        if (factoryRegistry->Insert(String(name), factory))
            factoryIndex->emplace(name, factory);
    };
    enter(type.GetName());
    const Array<const char*>& aliases = type.GetAliases();
    for (int i = 0; i < aliases.GetQuantity(); ++i)
        enter(aliases[i]);
}

FactoryFunction Object::FindFactory(const char* name, int length)
{
    if (!factoryIndex || !name || length < 0)
        return nullptr;
    const auto found = factoryIndex->find(std::string_view(name, static_cast<std::size_t>(length)));
    return found == factoryIndex->end() ? nullptr : found->second;
}

bool Object::HasLiveObjectRegistry()
{
    std::lock_guard<std::mutex> guard(liveLock);
    return liveObjects != nullptr;
}

int Object::GetLiveObjectCount()
{
    std::lock_guard<std::mutex> guard(liveLock);
    return liveObjects ? liveObjects->GetQuantity() : 0;
}

void Object::DestroyLiveObjectRegistry()
{
    std::lock_guard<std::mutex> guard(liveLock);
    delete liveObjects;
    liveObjects = nullptr;
}

void ReportLiveObjects(const char* fileName, const char* message)
{
    std::lock_guard<std::mutex> guard(liveLock);
    std::FILE* file = std::fopen(fileName, "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", message);
    if (const Object::LiveRegistry* live = Object::liveObjects)
    {
        for (const Object* object : live->Ordered())
        {
            std::fprintf(file, "type = %s, name = %s\n", object->GetType()->GetName(),
                         object->GetName().GetText());
        }
    }
    std::fputs("\n\n", file);
    std::fclose(file);
}

} // namespace Fm3
