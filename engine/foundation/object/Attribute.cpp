/*
 * Provides the shared behaviour of attributes: an untyped address with a byte size, a type word
 * and two flags, one for whether the bytes may be copied raw and one for whether the storage
 * belongs to the attribute. Typed classes allocate first and then call CreateValue here to claim
 * ownership; FreeValue here only forgets the address, so they delete before calling it.
 * CreateAttribute turns a type name, such as one read from a stream, into an attribute object
 * through the factory registry.
 */
#include "engine/foundation/object/Attribute.h"

#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Rtti.h"

#include <cstring>

namespace Fm3
{

namespace
{
// Arrays and tables inside arrays and tables: deeper stored data is refused
// instead of recursing until the stack runs out.
constexpr int MaxNestedLoads = 64;
// Counted per thread, so loads running side by side do not use up each other's depth.
thread_local int nestedLoads = 0;
} // namespace

FM3_IMPLEMENT_TYPE(Attribute, "Fm3.Attribute", Object)

Attribute::Attribute() : Attribute("", 0, true)
{
}

Attribute::Attribute(const char* word, int plainSize, bool plain)
    : value(nullptr), valueSize(plainSize), notPlain(!plain), ownsValue(false), typeWord(word)
{
}

// A virtual call from here would reach only this class's FreeValue, so a typed class has to free
// its storage in its own destructor.
Attribute::~Attribute()
{
}

void Attribute::CreateValue()
{
    ownsValue = true;
}

int Attribute::GetValueSize() const
{
    return valueSize;
}

bool Attribute::IsContainer() const
{
    return false;
}

void* Attribute::GetData() const
{
    return value;
}

void Attribute::CopyValue(const Attribute& other)
{
    if (notPlain || !value || !other.value || valueSize != other.valueSize ||
        std::strcmp(typeWord, other.typeWord) != 0)
        return;
    // memmove also copes with two attributes bound to the same storage.
    std::memmove(value, other.value, static_cast<std::size_t>(valueSize));
}

void Attribute::RegisterValue(Stream&, Object*, const char*)
{
}

bool Attribute::LoadValue(Stream&)
{
    return true;
}

void Attribute::SaveValue(Stream&)
{
}

void Attribute::LinkValue(Stream&, StreamLink*)
{
}

void Attribute::Bind(void* address)
{
    if (ownsValue)
        FreeValue();
    value = address;
    ownsValue = false;
}

void Attribute::FreeValue()
{
    value = nullptr;
    ownsValue = false;
}

bool Attribute::Equals(const Attribute& other) const
{
    if (valueSize != other.valueSize || std::strcmp(typeWord, other.typeWord) != 0)
        return false;
    if (!notPlain)
    {
        if (!value || !other.value)
            return value == other.value;
        // Compares bytes, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with the same
        // bits.
        return std::memcmp(value, other.value, static_cast<std::size_t>(valueSize)) == 0;
    }
    if (std::strcmp(typeWord, "String") == 0)
    {
        if (!value || !other.value)
            return value == other.value;
        return *static_cast<const String*>(value) == *static_cast<const String*>(other.value);
    }
    // Objects and containers: only the same storage is known to be equal.
    return value == other.value;
}

bool Attribute::EnterNestedLoad()
{
    if (nestedLoads >= MaxNestedLoads)
        return false;
    // Only a successful call counts, so LeaveNestedLoad must follow a true result and never a
    // false one.
    ++nestedLoads;
    return true;
}

void Attribute::LeaveNestedLoad()
{
    --nestedLoads;
}

bool IsAttributeClass(const Rtti* type)
{
    return type && type->InheritsFrom(&Attribute::ClassType());
}

Attribute* CreateAttribute(const Rtti* type)
{
    if (!IsAttributeClass(type))
        return nullptr;
    return CreateAttribute(String(type->GetName()));
}

Attribute* CreateAttribute(const String& typeName)
{
    const HashTable<String, FactoryFunction>* factories = Object::GetFactoryRegistry();
    if (!factories)
        return nullptr;
    const FactoryFunction* factory = factories->Find(typeName);
    if (!factory || !*factory)
        return nullptr;
    Object* made = (*factory)();
    if (!made)
        return nullptr;
    // The cast at the end is unchecked, so the object's real type is tested first.
    if (!IsAttributeClass(made->GetType()))
    {
        // A factory entered under an attribute's name that makes something else.
        made->IncrementReferences();
        made->Release();
        return nullptr;
    }
    return static_cast<Attribute*>(made);
}

} // namespace Fm3
