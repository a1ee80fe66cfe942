#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

class MemberDescriptor;
class ReflectedMethod;
using ReflectedFunction = void (*)();

// The run-time type of a class: one static instance per class, built before
// main. It names the class (a static literal, not copied), points to its base
// and registers itself by name; a second type of an existing name stays
// unregistered.
class Rtti
{
public:
    Rtti(const char* name, const Rtti* base);
    ~Rtti();
    Rtti(const Rtti&) = delete;
    Rtti& operator=(const Rtti&) = delete;

    const char* GetName() const { return name; }
    // The name's length in bytes, found once.
    int GetNameLength() const { return nameLength; }
    const Rtti* GetBase() const { return base; }
    int GetDepth() const { return depth; }

    // Walks this type and its bases; true when one of them is `type`.
    bool InheritsFrom(const Rtti* type) const;

    // Further names under which the class's factory is registered.
    void AddAlias(const char* alias) { aliases.Append(alias); }
    const Array<const char*>& GetAliases() const { return aliases; }

    // Reflected members and methods of the class; filled by the reflection
    // code (also through the const type objects) and deleted with the type.
    Array<MemberDescriptor*>& GetMembers() const { return members; }
    Array<ReflectedMethod*>& GetMethods() const { return methods; }

    // The first member descriptor of that name in this type, then in its
    // base, and so on; null when none.
    MemberDescriptor* FindMember(const String& memberName) const;

    // Registers a reflected function of the class with its signature text;
    // a function already registered (with any class) is not registered
    // again. A method that is not static takes the object as its first
    // argument.
    void RegisterMethod(ReflectedFunction function, const char* signature) const;
    void RegisterStaticMethod(ReflectedFunction function, const char* signature) const;

    // Iterate the type registry in its bucket order; null at the end.
    static Rtti* GetFirstType();
    static Rtti* GetNextType();

private:
    const char* name;
    Array<const char*> aliases;
    const Rtti* base;
    mutable Array<MemberDescriptor*> members;
    mutable Array<ReflectedMethod*> methods;
    int depth;
    int nameLength;
};

// The registered type of that name; null (and an error line listing the
// known types) when there is none.
Rtti* FindRtti(const String& name);

} // namespace Fm3

// Declares a class's run-time type inside the class body. ClassType() builds
// the type object on first use, so a base's type always exists before the
// types derived from it, whatever order the units are initialised in.
#define FM3_DECLARE_TYPE                                                                                     \
public:                                                                                                      \
    static const ::Fm3::Rtti& ClassType();                                                                   \
    const ::Fm3::Rtti* GetType() const override;

// Defines the run-time type in the class's source unit; the unit-static
// reference makes the type exist (and be registered) before main even when
// nothing refers to the unit.
#define FM3_IMPLEMENT_TYPE_WITH_BASE(cls, typeName, basePointer)                                             \
    const ::Fm3::Rtti& cls::ClassType()                                                                      \
    {                                                                                                        \
        static const ::Fm3::Rtti type(typeName, basePointer);                                                \
        return type;                                                                                         \
    }                                                                                                        \
    const ::Fm3::Rtti* cls::GetType() const                                                                  \
    {                                                                                                        \
        return &cls::ClassType();                                                                            \
    }                                                                                                        \
    [[maybe_unused]] static const ::Fm3::Rtti& FM3_RTTI_CONCAT(fm3TypeInstance, __COUNTER__) =               \
        cls::ClassType();

#define FM3_IMPLEMENT_TYPE(cls, typeName, baseCls)                                                           \
    FM3_IMPLEMENT_TYPE_WITH_BASE(cls, typeName, &baseCls::ClassType())
#define FM3_IMPLEMENT_ROOT_TYPE(cls, typeName) FM3_IMPLEMENT_TYPE_WITH_BASE(cls, typeName, nullptr)

#define FM3_RTTI_CONCAT_INNER(a, b) a##b
#define FM3_RTTI_CONCAT(a, b) FM3_RTTI_CONCAT_INNER(a, b)
