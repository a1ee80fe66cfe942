#pragma once

#include "engine/foundation/object/Object.h"

namespace Fm3
{

class Stream;
class StreamLink;

// One typed value that knows how to create, copy, register, load and save
// itself. Its value is either storage of its own (CreateValue) or the address
// of another object's member it is bound to (Bind). Objects carry named
// attributes of their own, and reflected members travel through the object
// stream as attributes bound to them.
class Attribute : public Object
{
    FM3_DECLARE_TYPE

public:
    Attribute();
    ~Attribute() override;

    // Gives the attribute storage of its own; each typed class allocates it.
    virtual void CreateValue();
    // Bytes SaveValue writes for the current value.
    virtual int GetValueSize() const;
    // Answers no in every attribute class.
    virtual bool IsContainer() const;
    virtual void* GetData() const;
    // Copies the other value's bytes when both have the same value size and
    // type word and this value is plain; otherwise nothing.
    virtual void CopyValue(const Attribute& other);
    virtual void RegisterValue(Stream& stream, Object* owner, const char* streamName);
    // False when the value in the stream cannot be read (the load then fails).
    virtual bool LoadValue(Stream& stream);
    virtual void SaveValue(Stream& stream);
    virtual void LinkValue(Stream& stream, StreamLink* record);

    // Lets the value be the storage at that address (a member of another
    // object); storage of its own is freed first.
    void Bind(void* address);

    const char* GetTypeWord() const { return typeWord; }
    int GetPlainValueSize() const { return valueSize; }
    bool IsPlain() const { return !notPlain; }
    bool OwnsValue() const { return ownsValue; }

    // Same value size, same type word and equal values.
    bool Equals(const Attribute& other) const;

protected:
    Attribute(const char* word, int plainSize, bool plain);
    // Frees storage of its own (each typed class knows its kind) and forgets it.
    virtual void FreeValue();
    // The depth of arrays and tables inside arrays and tables being loaded
    // on this thread: stored data cannot nest them without bound.
    static bool EnterNestedLoad();
    static void LeaveNestedLoad();

    void* value;
    int valueSize;
    bool notPlain;
    bool ownsValue;
    const char* typeWord;
};

// A new attribute of that run-time type through the factory registry; null
// when the type is no attribute class or has no factory.
Attribute* CreateAttribute(const Rtti* type);
Attribute* CreateAttribute(const String& typeName);
// Whether the type is "Fm3.Attribute" or derives from it.
bool IsAttributeClass(const Rtti* type);

} // namespace Fm3
