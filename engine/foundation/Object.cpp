/*
 * The base of reference-counted, streamable objects. Construction enters an object into a shared
 * set of live objects and destruction takes it out, so that what remains can be counted or
 * reported. For streaming, Register lists the object, Save writes it and Load reads it back, while
 * Link has nothing to do at this level; Copy runs the whole path in memory. A second shared table
 * maps type names to factories and is filled by an initialiser queued with Main. Changes to both
 * tables and to the reference count are made under the global lock.
 */
#include "engine/foundation/Object.h"

#include "engine/foundation/ArgumentTypes.h"
#include "engine/foundation/Attribute.h"
#include "engine/foundation/DynamicAttributeDescriptor.h"
#include "engine/foundation/GlobalLock.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MemberDescriptor.h"
#include "engine/foundation/ReflectedMethod.h"
#include "engine/foundation/Stream.h"
#include "engine/foundation/StreamFormatVersion.h"
#include "engine/foundation/StreamGroup.h"
#include "engine/foundation/StreamLink.h"
#include "engine/foundation/System.h"

#include <cstdio>
#include <cstring>

namespace Fm3
{

namespace
{
// Both registries are constant-initialised: objects and factories may be
// made from static initialisers of any unit.
HashSet<Object*>* liveObjects = nullptr;
HashTable<String, FactoryFunction>* factoryRegistry = nullptr;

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

Object::Object() : references(0), dynamicAttributes(1, 1), reserved(1, 1)
{
    GlobalLockGuard guard;
    // The bucket of a pointer key is its address modulo the table size. Heap
    // objects are 16-byte aligned, so a power-of-two size would use only one
    // bucket in sixteen and make creating and deleting objects quadratic; a
    // prime size spreads them over every bucket.
    if (!liveObjects)
        liveObjects = new HashSet<Object*>(1021);
    liveObjects->Insert(this);
}

Object::~Object()
{
    {
        GlobalLockGuard guard;
        // The set may have been destroyed before the last objects are, so it is tested first.
        if (liveObjects)
            liveObjects->Remove(this);
    }
    for (int i = 0; i < dynamicAttributes.GetQuantity(); ++i)
        delete dynamicAttributes[i];
    dynamicAttributes.RemoveAll();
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
    // An empty buffer leaves the object and its name unchanged.
    if (stream.GetBufferLength() == 0)
        return;
    // Save writes the type name ahead of the link, but reading starts at the link: the type name
    // must be consumed before Load is called.
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    stream.AddLinkRecord(id, record);
    String loadedName;
    stream.ReadString(loadedName);
    SetName(loadedName);
    // Streams older than 1.2 carry four more bytes here. They are read and dropped so that the
    // next read starts at the right position.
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
    // With a stream name the object is recorded as an external reference and not listed among the
    // stream's own objects, hence false even on success.
    if (streamName)
    {
        if (stream.AddExternalReference(this, String(streamName)))
            stream.AppendExternal(this);
        return false;
    }
    // Only an accepted link record lets the object be appended; true tells the caller that this
    // call listed it.
    if (!stream.AddLinkRecord(this, nullptr))
        return false;
    stream.AppendObject(this);
    return true;
}

void Object::Save(Stream& stream)
{
    stream.WriteString(String(GetType()->GetName()));
    stream.WriteLink(this);
    stream.WriteString(name);
}

int Object::GetMemorySize() const
{
    return static_cast<int>(sizeof(Object)) + name.GetLength();
}

int Object::GetStreamSize(const StreamFormatVersion& version) const
{
    // A type name of 10 characters and an object name of 3 give 12 + 10 + 3 = 25 bytes, or 29 for
    // a version before 1.2. This must stay in step with the fields of the stream.
    int size = 12 + static_cast<int>(std::strlen(GetType()->GetName())) + name.GetLength();
    if (version.IsOlderThan(version102))
        size += 4;
    return size;
}

void Object::IncrementReferences()
{
    GlobalLockGuard guard;
    ++references;
}

void Object::Release()
{
    // The lock is still held during the delete, and the destructor takes it again, so it has to be
    // re-entrant.
    GlobalLockGuard guard;
    // The old count is tested: going from 1 to 0 deletes, while a count that was already 0 does
    // not.
    if (references-- == 1)
        delete this;
}

// Copies by saving to a memory buffer and loading that back, so a derived class is copied as far
// as its stream methods carry it. The result is null when a step fails.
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
                // Object 0 of the reloaded stream is the copy. The pointer is declared outside the
                // block so that it still holds the object once the group is gone.
                copy = root->GetObjectAt(0);
            }
        }
        System::Deallocate(buffer);
    }

    GlobalLockGuard guard;
    --references;
    return copy;
}

// Dynamic attributes are searched first, so one of them hides a type member of the same name. An
// unknown name gives an empty pointer.
Pointer<Attribute> Object::GetAttribute(const String& attributeName)
{
    Pointer<Attribute> attribute;
    for (int i = 0; i < dynamicAttributes.GetQuantity(); ++i)
    {
        if (dynamicAttributes[i]->GetName() == attributeName)
        {
            dynamicAttributes[i]->GetAttribute(attribute, this);
            return attribute;
        }
    }
    if (MemberDescriptor* member = GetType()->FindMember(attributeName))
        member->GetAttribute(attribute, this);
    return attribute;
}

// Searches from the object's own type towards the base, so the most derived member wins when an id
// occurs twice.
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

// Names are not checked for duplicates: a second attribute of the same name is appended, but
// GetAttribute goes on finding the first.
Pointer<Attribute> Object::AddAttribute(const String& attributeName, const Rtti* attributeType)
{
    DynamicAttributeDescriptor* descriptor = new DynamicAttributeDescriptor(attributeName, attributeType);
    dynamicAttributes.Append(descriptor);
    Pointer<Attribute> attribute;
    descriptor->GetAttribute(attribute, this);
    return attribute;
}

void Object::RegisterMethods()
{
    // Each is skipped when its function is known already.
    ClassType().RegisterStaticMethod(AsReflectedFunction(&LogInfoMethod), "void logInfo(String s)");
    ClassType().RegisterMethod(AsReflectedFunction(&GetAttributeByIdMethod),
                               "Fm3.Attribute getAttributeById(int id)");
}

// Only queues the set-up and clean-up with Main; the static flag keeps repeated calls from queuing
// them twice.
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
    delete factoryRegistry;
    factoryRegistry = nullptr;
}

// A plain Object cannot be made by type name; its table entry yields null.
Object* Object::Factory()
{
    return nullptr;
}

// Null before the first InstallFactory and again after TerminateFactory.
HashTable<String, FactoryFunction>* Object::GetFactoryRegistry()
{
    return factoryRegistry;
}

void Object::InstallFactory(const Rtti& type, FactoryFunction factory)
{
    GlobalLockGuard guard;
    if (!factoryRegistry)
        factoryRegistry = new HashTable<String, FactoryFunction>(256);
    factoryRegistry->Insert(String(type.GetName()), factory);
    // Aliases lead to the same factory, so the type can be looked up under each of its names.
    const Array<const char*>& aliases = type.GetAliases();
    for (int i = 0; i < aliases.GetQuantity(); ++i)
        factoryRegistry->Insert(String(aliases[i]), factory);
}

bool Object::HasLiveObjectRegistry()
{
    GlobalLockGuard guard;
    return liveObjects != nullptr;
}

int Object::GetLiveObjectCount()
{
    GlobalLockGuard guard;
    return liveObjects ? liveObjects->GetQuantity() : 0;
}

// Objects that outlive the set skip their removal. An object constructed afterwards starts a new
// set, which lacks the older ones.
void Object::DestroyLiveObjectRegistry()
{
    GlobalLockGuard guard;
    delete liveObjects;
    liveObjects = nullptr;
}

// Appends to the file, so earlier reports stay. The lock is held throughout because the walk keeps
// its position in the set itself, and a change to the set would disturb it.
void ReportLiveObjects(const char* fileName, const char* message)
{
    GlobalLockGuard guard;
    std::FILE* file = std::fopen(fileName, "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", message);
    if (liveObjects)
    {
        for (Object** entry = liveObjects->GetFirst(); entry; entry = liveObjects->GetNext())
        {
            const Object* object = *entry;
            std::fprintf(file, "type = %s, name = %s\n", object->GetType()->GetName(),
                         object->GetName().GetText());
        }
    }
    std::fputs("\n\n", file);
    std::fclose(file);
}

} // namespace Fm3
