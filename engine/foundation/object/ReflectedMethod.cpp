/*
 * Keeps one record per reflected function address and makes it reachable through the type's own
 * method list, a shared list in registration order and a shared table keyed by address. Register
 * enters a new record in all three, while the look-ups read the shared two and never create them.
 * The type's list is the owning one: a dying Rtti passes it to Unregister, which takes each record
 * out of the shared two before deleting it.
 */
#include "engine/foundation/object/ReflectedMethod.h"

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/object/Rtti.h"

namespace Fm3
{

namespace
{
// Filled from the factory initializers before any other thread exists;
// created on first use and kept until the process ends.
struct MethodRegistry
{
    Array<ReflectedMethod*> all{1, 1};
    HashTable<std::uintptr_t, ReflectedMethod*> byFunction{128};
};
MethodRegistry* registry = nullptr;

MethodRegistry& Registry()
{
    if (!registry)
        registry = new MethodRegistry;
    return *registry;
}

std::uintptr_t KeyOf(ReflectedFunction function)
{
    return reinterpret_cast<std::uintptr_t>(function);
}
} // namespace

ReflectedMethod::ReflectedMethod(int index, ReflectedFunction function, bool isStatic,
                                 const char* signatureText)
    : index(index), function(function), isStatic(isStatic), reservedFlag(0), reserved(-1),
      signature(new MethodSignature(signatureText)), reservedPointer(nullptr)
{
}

ReflectedMethod::~ReflectedMethod()
{
    delete signature;
}

ReflectedMethod* ReflectedMethod::Register(const Rtti& type, ReflectedFunction function, bool isStatic,
                                           const char* signatureText)
{
    MethodRegistry& methods = Registry();
    // The address alone decides: registering a known function again, even for another type or with
    // another signature text, returns the first record and leaves that type's list as it was.
    if (ReflectedMethod** known = methods.byFunction.Find(KeyOf(function)))
    {
        if (*known)
            return *known;
    }
    // The index is the place the record is about to take in the shared list: 0 for the first, 1
    // for the second.
    ReflectedMethod* method =
        new ReflectedMethod(methods.all.GetQuantity(), function, isStatic, signatureText);
    type.GetMethods().Append(method);
    methods.all.Append(method);
    methods.byFunction.Insert(KeyOf(function), method);
    return method;
}

ReflectedMethod* ReflectedMethod::Find(ReflectedFunction function)
{
    if (!registry)
        return nullptr;
    ReflectedMethod** known = registry->byFunction.Find(KeyOf(function));
    return known ? *known : nullptr;
}

int ReflectedMethod::GetCount()
{
    return registry ? registry->all.GetQuantity() : 0;
}

ReflectedMethod* ReflectedMethod::GetAt(int index)
{
    if (!registry || index < 0 || index >= registry->all.GetQuantity())
        return nullptr;
    return registry->all[index];
}

void ReflectedMethod::Unregister(Array<ReflectedMethod*>& methods)
{
    for (int i = 0; i < methods.GetQuantity(); ++i)
    {
        ReflectedMethod* method = methods[i];
        if (registry)
        {
            ReflectedMethod** known = registry->byFunction.Find(KeyOf(method->function));
            // The entry goes only when it leads to this very record.
            if (known && *known == method)
                registry->byFunction.Remove(KeyOf(method->function));
            // Walking down from the end keeps the places still to be visited valid after a
            // removal.
            for (int j = registry->all.GetQuantity() - 1; j >= 0; --j)
            {
                if (registry->all[j] == method)
                    registry->all.Remove(j);
            }
        }
        delete method;
    }
    methods.RemoveAll();
}

} // namespace Fm3
