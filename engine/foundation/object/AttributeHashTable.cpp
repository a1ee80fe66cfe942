/*
 * Carries a hash table through the object stream. A table of its own maps attribute objects to
 * attribute objects and is stored in full, each entry as two type names followed by two values; a
 * bound table contributes only its count. The table holds one reference to each key and each
 * value, taken when a pair goes in and released when the table is destroyed. Size, save and load
 * must agree on the entry layout, so a change to one of them needs the same change in the others.
 */
#include "engine/foundation/object/AttributeHashTable.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/ArgumentTypes.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"

#include <cstring>

namespace Fm3
{

namespace
{
int TypeNameLength(const Attribute* attribute)
{
    return static_cast<int>(std::strlen(attribute->GetType()->GetName()));
}
} // namespace

FM3_IMPLEMENT_TYPE(AttributeHashTable, "Fm3.AttributeHashTable", Attribute)
FM3_IMPLEMENT_FACTORY_HOOK(AttributeHashTable)

void AttributeHashTable::InitializeFactory()
{
    Object::RegisterMethods();
    Object::InstallFactory(ClassType(), &AttributeHashTable::Factory);
}

Object* AttributeHashTable::Factory()
{
    return new AttributeHashTable;
}

AttributeHashTable::Entries::Entries() : HashTable<Attribute*, Attribute*>(128)
{
    keyTypeName = String("Attribute");
    valueTypeName = String("Attribute");
}

AttributeHashTable::Entries::~Entries()
{
    // Gives back the references that Add took, one for the key and one for the value of each
    // entry.
    Attribute* key = nullptr;
    for (Attribute** entry = GetFirst(&key); entry; entry = GetNext(&key))
    {
        key->Release();
        (*entry)->Release();
    }
}

bool AttributeHashTable::Entries::Add(Attribute* key, Attribute* value)
{
    // References are taken only once Insert has accepted the pair, so a refused pair leaves both
    // counts as they were.
    if (!key || !value || !Insert(key, value))
        return false;
    key->IncrementReferences();
    value->IncrementReferences();
    return true;
}

AttributeHashTable::AttributeHashTable() : Attribute("HashTable", 0, false)
{
}

AttributeHashTable::~AttributeHashTable()
{
    FreeValue();
}

void AttributeHashTable::CreateValue()
{
    FreeValue();
    value = new Entries;
    Attribute::CreateValue();
}

void AttributeHashTable::FreeValue()
{
    // Deleting the entries also releases their keys and values; a bound table is left to its
    // owner.
    if (ownsValue)
        delete GetEntries();
    Attribute::FreeValue();
}

void AttributeHashTable::SetValue(HashTableBase* table)
{
    Bind(table);
}

int AttributeHashTable::GetQuantity() const
{
    return value ? Table()->GetQuantity() : 0;
}

int AttributeHashTable::GetValueSize() const
{
    int size = 1 + 4;
    Entries* entries = GetEntries();
    if (!entries)
        return size;
    Attribute* key = nullptr;
    for (Attribute** entry = entries->GetFirst(&key); entry; entry = entries->GetNext(&key))
    {
        // Each name has a 4-byte length. A float key with a bool value takes 4 + 18 for
        // "Fm3.AttributeFloat", 4 + 17 for "Fm3.AttributeBool", then 4 + 1 for the values: 48
        // bytes, or 53 with the header.
        size += 4 + TypeNameLength(key) + 4 + TypeNameLength(*entry) + key->GetValueSize() +
                (*entry)->GetValueSize();
    }
    return size;
}

void AttributeHashTable::SaveValue(Stream& stream)
{
    // A missing table is written as an owned one with count 0, so it loads as an empty table.
    stream.WriteBool(ownsValue || !value);
    stream.WriteValue4(static_cast<std::int32_t>(GetQuantity()));
    Entries* entries = GetEntries();
    if (!entries)
        return;
    Attribute* key = nullptr;
    for (Attribute** entry = entries->GetFirst(&key); entry; entry = entries->GetNext(&key))
    {
        // Both type names come before both values, because the loader makes the two attributes
        // before it reads either value.
        stream.WriteString(String(key->GetType()->GetName()));
        stream.WriteString(String((*entry)->GetType()->GetName()));
        key->SaveValue(stream);
        (*entry)->SaveValue(stream);
    }
}

void AttributeHashTable::RegisterValue(Stream& stream, Object* owner, const char* streamName)
{
    Entries* entries = GetEntries();
    if (!entries)
        return;
    Attribute* key = nullptr;
    for (Attribute** entry = entries->GetFirst(&key); entry; entry = entries->GetNext(&key))
    {
        key->RegisterValue(stream, owner, streamName);
        (*entry)->RegisterValue(stream, owner, streamName);
    }
}

bool AttributeHashTable::LoadValue(Stream& stream)
{
    if (!EnterNestedLoad())
    {
        Log::Error("AttributeHashTable::LoadValue: arrays and tables nested too deeply");
        return false;
    }
    // LoadContents has many early returns; calling it from here keeps the depth count paired on
    // all of them.
    const bool loaded = LoadContents(stream);
    LeaveNestedLoad();
    return loaded;
}

bool AttributeHashTable::LoadContents(Stream& stream)
{
    bool owned = false;
    if (!stream.ReadBool(owned))
        return false;
    if (!owned)
    {
        // A bound table's entries are not stored: only its count.
        std::int32_t ignored = 0;
        // The count is read only to move past it; the table in memory is left unchanged.
        return stream.ReadValue4(ignored);
    }
    int count = 0;
    // An entry takes at least 8 bytes, the two 4-byte lengths of its type names.
    if (!stream.ReadCount(count, 8))
        return false;
    if (!value)
        CreateValue();
    Entries* entries = GetEntries();
    // A missing value has just been replaced by an own table, so null here means the attribute is
    // bound to a table that cannot take attribute pairs.
    if (!entries)
    {
        Log::Error("AttributeHashTable::LoadValue: attribute entries cannot go into a bound table");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        String keyType;
        String valueType;
        if (!stream.ReadString(keyType) || !stream.ReadString(valueType))
            return false;
        // The Pointers hold both attributes while they load, so an early return lets go of them
        // without further steps.
        Pointer<Attribute> key(CreateAttribute(keyType));
        Pointer<Attribute> entryValue(CreateAttribute(valueType));
        if (!key || !entryValue)
        {
            Log::Error("AttributeHashTable::LoadValue: no attribute of type %s can be made",
                       (!key ? keyType : valueType).GetText());
            return false;
        }
        // Both need storage before loading, or the values read would have nowhere to stay.
        key->CreateValue();
        entryValue->CreateValue();
        if (!key->LoadValue(stream) || !entryValue->LoadValue(stream))
            return false;
        // Added only after both have loaded, so a failure leaves no half-read pair behind, though
        // earlier pairs stay. The table takes its own references, and a pair it refuses goes away
        // with the two Pointers.
        entries->Add(key, entryValue);
    }
    return true;
}

} // namespace Fm3
