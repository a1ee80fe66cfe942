#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/RttiObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Fm3
{

class Attribute;
class DynamicAttributeDescriptor;
class Stream;
class StreamFormatVersion;
class StreamLink;
class Object;

// Creates a new default-constructed object of one class, or null.
using FactoryFunction = Object* (*)();

// The engine base class: a name, a reference count, dynamic attributes and
// the operations through which the object stream saves, loads and links
// object graphs. Every live object is listed in the live-object registry.
class Object : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    Object();
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Objects made while a stream loads take their memory from the load's
    // blocks (BlockHeap), the others from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

    // Answers false; kept for the virtual layout.
    virtual bool Query(const void* argument) const;
    virtual void SetName(const String& newName);
    // This object when its name equals, else null (containers search further).
    virtual Object* FindObjectNamed(const String& objectName);
    // Appends this object when its name equals (containers search further).
    virtual void CollectObjectsNamed(const String& objectName, Array<Object*>& found);

    // Stream operations, base part first. Load reads the saved id, enters the
    // object's record under it and reads the name; Link resolves the ids the
    // load recorded; Register enters the object into the save maps once and
    // answers whether its references must be followed (false for an external
    // reference, i.e. when a stream name is given); Save writes the type
    // name, a link to itself and the name.
    virtual void Load(Stream& stream, StreamLink* record);
    virtual void Link(Stream& stream, StreamLink* record);
    virtual bool Register(Stream& stream, Object* owner, const char* streamName);
    virtual void Save(Stream& stream);
    // Bytes the object occupies in memory (statistics only).
    virtual int GetMemorySize() const;
    // Exactly the bytes Save writes for that version, base part included.
    virtual int GetStreamSize(const StreamFormatVersion& version) const;

    const String& GetName() const { return name; }
    int GetReferences() const { return references.load(std::memory_order_relaxed); }

    // Atomic count changes, safe from any thread; the release that brings
    // the count from 1 to 0 deletes the object.
    void IncrementReferences() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Deep copy through a stream group; empty when any step fails.
    Pointer<Object> Copy();

    // The first dynamic attribute of that name, else an attribute bound to
    // the first reflected member of that name (most derived class first);
    // null when neither exists. Callers include Attribute.h.
    Pointer<Attribute> GetAttribute(const String& attributeName);
    // An attribute bound to the first reflected member with that id (most
    // derived class first); null when none.
    Pointer<Attribute> getAttributeById(int id);
    // Appends a dynamic attribute of that name with a value of its own and
    // returns it (null when the type is no attribute class with a factory).
    // An earlier one of the same name stays and is the one found by name.
    Pointer<Attribute> AddAttribute(const String& attributeName, const Rtti* attributeType);

    // Registers Object's reflected methods "void logInfo(String s)" and
    // "Fm3.Attribute getAttributeById(int id)"; later calls change nothing.
    static void RegisterMethods();

    // Factory registration of Object itself: the factory creates nothing.
    static bool RegisterFactory();
    static void InitializeFactory();
    static void TerminateFactory();
    static Object* Factory();

    // The factory registry: type name and aliases -> factory. Null before the
    // first factory initializer has run and after TerminateFactory.
    static HashTable<String, FactoryFunction>* GetFactoryRegistry();
    // Enters a class's factory under its type name and every alias (creating
    // the registry with 256 buckets when needed); an existing entry stays.
    static void InstallFactory(const Rtti& type, FactoryFunction factory);
    // The factory entered under that name (length bytes, no NUL needed), or
    // null; the same answer as the registry's Find without walking its
    // buckets, whose chains hold every name of one length.
    static FactoryFunction FindFactory(const char* name, int length);

    // The live-object registry (created by the first Object constructor).
    static bool HasLiveObjectRegistry();
    static int GetLiveObjectCount();
    static void DestroyLiveObjectRegistry();

    // The names of the dynamic attributes, in the order they were added
    // (appended to names).
    void GetAttributeNames(Array<String>& names) const;
    // The attributes of the dynamic attributes in the order they were added,
    // copied under the global lock; the stream's registration and link
    // passes work on such a copy.
    void GetAttributeSnapshot(Array<Pointer<Attribute>>& attributes) const;
    // The stream's link pass, after the object's Link: the link step of
    // every dynamic attribute's value.
    void LinkAttributeValues(Stream& stream, StreamLink* record);

    // The dynamic attributes in the order they were added (the stream saves them).
    const Array<DynamicAttributeDescriptor*>& GetDynamicAttributes() const;
    // Whether the object holds a dynamic attribute, without a call for the
    // many objects that never had one.
    bool HasDynamicAttributes() const { return rarelyUsed && GetDynamicAttributes().GetQuantity() > 0; }

protected:
    Array<DynamicAttributeDescriptor*>& GetDynamicAttributes();

private:
    // The parts few objects ever use, made with the first dynamic attribute:
    // the attributes and an int array that nothing reads. Keeping them out of
    // the object lets the members of derived classes start early in it.
    struct RarelyUsed;
    class LiveRegistry;
    static LiveRegistry* liveObjects; // created by the first constructor
    friend void ReportLiveObjects(const char* fileName, const char* message);

    String name;
    std::atomic<int> references;
    // The object's entry in the live-object registry (in what would
    // otherwise be padding).
    std::uint32_t liveSlot;
    RarelyUsed* rarelyUsed;
    // The mark of the stream registration that entered the object last and
    // the place it gave it there. Only a stream that holds the marks of all
    // objects reads or writes them (Stream::EnterObject).
    friend class Stream;
    std::uint32_t streamMark = 0;
    std::uint32_t streamPlace = 0;
};

// Appends the message and one "type = %s, name = %s" line per live object to
// the text file, then two empty lines. Nothing when the file cannot be opened.
void ReportLiveObjects(const char* fileName, const char* message);

} // namespace Fm3

// Static registration of a streamable class: inside the class body declare
// the hooks, in the class's source unit define them, and after the class in
// its header let every including unit call the hook (it queues once).
#define FM3_DECLARE_FACTORY                                                                                  \
public:                                                                                                      \
    static bool RegisterFactory();                                                                           \
    static void InitializeFactory();                                                                         \
    static ::Fm3::Object* Factory();

// The hook alone, for a class whose InitializeFactory does more than enter
// its factory: queues InitializeFactory once at priority 2.
#define FM3_IMPLEMENT_FACTORY_HOOK(cls)                                                                      \
    bool cls::RegisterFactory()                                                                              \
    {                                                                                                        \
        static bool queued = false;                                                                          \
        if (!queued)                                                                                         \
        {                                                                                                    \
            ::Fm3::Main::AddInitializer(&cls::InitializeFactory, 2);                                         \
            queued = true;                                                                                   \
        }                                                                                                    \
        return true;                                                                                         \
    }

#define FM3_IMPLEMENT_FACTORY_WITH(cls, creation)                                                            \
    FM3_IMPLEMENT_FACTORY_HOOK(cls)                                                                          \
    void cls::InitializeFactory()                                                                            \
    {                                                                                                        \
        ::Fm3::Object::RegisterMethods();                                                                    \
        ::Fm3::Object::InstallFactory(cls::ClassType(), &cls::Factory);                                      \
    }                                                                                                        \
    ::Fm3::Object* cls::Factory()                                                                            \
    {                                                                                                        \
        return creation;                                                                                     \
    }

// A class made by its default constructor; an abstract class's factory makes nothing.
#define FM3_IMPLEMENT_FACTORY(cls) FM3_IMPLEMENT_FACTORY_WITH(cls, new cls)
#define FM3_IMPLEMENT_ABSTRACT_FACTORY(cls) FM3_IMPLEMENT_FACTORY_WITH(cls, nullptr)

// Placed after the class in its header: every including unit calls the hook.
#define FM3_REGISTER_FACTORY(cls)                                                                            \
    [[maybe_unused]] static const bool FM3_RTTI_CONCAT(fm3FactoryHook, __COUNTER__) = cls::RegisterFactory();

FM3_REGISTER_FACTORY(::Fm3::Object)
