#include "engine/foundation/object/Rtti.h"

#include "engine/foundation/core/GlobalLock.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/object/MemberDescriptor.h"
#include "engine/foundation/object/ReflectedMethod.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Fm3
{

namespace
{
// Created by the first type object; constant-initialised so that type objects
// built by static initialisers of any unit find it in a defined state.
HashTable<String, Rtti*>* typeRegistry = nullptr;
// The same entries by name for look-ups: the registry keeps the order its
// walk gives, but its chains for names of one length grow long.
struct TypeNameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
std::unordered_map<std::string, Rtti*, TypeNameHash, std::equal_to<>>* typeIndex = nullptr;
} // namespace

Rtti::Rtti(const char* name, const Rtti* base)
    : name(name), aliases(1, 1), base(base), members(1, 1), methods(1, 1), depth(base ? base->depth + 1 : 0),
      nameLength(name ? static_cast<int>(std::strlen(name)) : 0)
{
    if (!typeRegistry)
    {
        typeRegistry = new HashTable<String, Rtti*>(256);
        typeIndex = new std::unordered_map<std::string, Rtti*, TypeNameHash, std::equal_to<>>(512);
    }
    if (typeRegistry->Insert(String(name), this))
        typeIndex->emplace(name, this);
}

Rtti::~Rtti()
{
    for (int i = 0; i < members.GetQuantity(); ++i)
        delete members[i];
    members.RemoveAll();
    ReflectedMethod::Unregister(methods);
    if (!typeRegistry)
        return;
    // Only the type that owns the entry removes it: a later type of the same
    // name was never registered and must not unregister the first.
    const String key(name);
    Rtti** entry = typeRegistry->Find(key);
    if (entry && *entry == this)
    {
        typeRegistry->Remove(key);
        typeIndex->erase(std::string(name));
    }
    if (typeRegistry->GetQuantity() == 0)
    {
        delete typeRegistry;
        typeRegistry = nullptr;
        delete typeIndex;
        typeIndex = nullptr;
    }
}

bool Rtti::InheritsFrom(const Rtti* type) const
{
    for (const Rtti* t = this; t; t = t->base)
    {
        if (t == type)
            return true;
    }
    return false;
}

MemberDescriptor* Rtti::FindMember(const String& memberName) const
{
    for (const Rtti* type = this; type; type = type->base)
    {
        for (int i = 0; i < type->members.GetQuantity(); ++i)
        {
            if (type->members[i]->GetName() == memberName)
                return type->members[i];
        }
    }
    return nullptr;
}

void Rtti::RegisterMethod(ReflectedFunction function, const char* signature) const
{
    ReflectedMethod::Register(*this, function, false, signature);
}

void Rtti::RegisterStaticMethod(ReflectedFunction function, const char* signature) const
{
    ReflectedMethod::Register(*this, function, true, signature);
}

Rtti* Rtti::GetFirstType()
{
    if (!typeRegistry)
        return nullptr;
    Rtti** entry = typeRegistry->GetFirst();
    return entry ? *entry : nullptr;
}

Rtti* Rtti::GetNextType()
{
    if (!typeRegistry)
        return nullptr;
    Rtti** entry = typeRegistry->GetNext();
    return entry ? *entry : nullptr;
}

Rtti* FindRtti(const String& name)
{
    if (typeIndex)
    {
        const auto found = typeIndex->find(std::string_view(name.GetText(), static_cast<std::size_t>(name.GetLength())));
        if (found != typeIndex->end())
            return found->second;
    }
    Log::Error("FindRtti: rtti %s not found", name.GetText());
    // The listing walks the registry's one iterator.
    GlobalLockGuard guard;
    for (Rtti* type = Rtti::GetFirstType(); type; type = Rtti::GetNextType())
        Log::Info("   %s ", type->GetName());
    return nullptr;
}

} // namespace Fm3
