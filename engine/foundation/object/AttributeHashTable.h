#pragma once

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/object/Attribute.h"

namespace Fm3
{

// An attribute whose value is an engine HashTable ("HashTable"). Owned (made
// by CreateValue), it maps key attributes to value attributes and holds one
// reference to each; bound, it stands for another object's table.
//
// Stored form: a bool (owned or not) and an int32 entry count, then for an
// owned table per entry in iteration order the key's and the value's type
// names and then their values. A bound table stores nothing after the count.
class AttributeHashTable : public Attribute
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The owned table: 128 buckets, key and value type words "Attribute".
    class Entries : public HashTable<Attribute*, Attribute*>
    {
    public:
        Entries();
        ~Entries() override;
        // Takes one reference to each; false (and none taken) for a key present.
        bool Add(Attribute* key, Attribute* value);
    };

    AttributeHashTable();
    ~AttributeHashTable() override;

    void CreateValue() override;
    int GetValueSize() const override;
    void RegisterValue(Stream& stream, Object* owner, const char* streamName) override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    // Binds the attribute to that table (not owned).
    void SetValue(HashTableBase* table);
    int GetQuantity() const;

    // The owned table, or null.
    Entries* GetEntries() const { return ownsValue ? static_cast<Entries*>(value) : nullptr; }

protected:
    void FreeValue() override;

private:
    HashTableBase* Table() const
    {
        return ownsValue ? static_cast<HashTableBase*>(GetEntries()) : static_cast<HashTableBase*>(value);
    }
    bool LoadContents(Stream& stream);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeHashTable)
