#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/MethodSignature.h"

#include <cstdint>
#include <type_traits>

namespace Fm3
{

class Rtti;

// The address of a reflected function, whatever its own type. A method that
// is not static takes the object as its first argument.
using ReflectedFunction = void (*)();

template <typename F>
ReflectedFunction AsReflectedFunction(F function) requires std::is_function_v<std::remove_pointer_t<F>>
{
    return reinterpret_cast<ReflectedFunction>(function);
}

// The record of one function registered with its class's type: the function,
// whether it is called without an object, and its parsed signature. A
// function is registered once, whatever its signature or class.
class ReflectedMethod
{
public:
    ReflectedMethod(int index, ReflectedFunction function, bool isStatic, const char* signatureText);
    ~ReflectedMethod();
    ReflectedMethod(const ReflectedMethod&) = delete;
    ReflectedMethod& operator=(const ReflectedMethod&) = delete;

    int GetIndex() const { return index; }
    ReflectedFunction GetFunction() const { return function; }
    bool IsStatic() const { return isStatic; }
    const MethodSignature* GetSignature() const { return signature; }

    // Registers the function with the type unless it is known already;
    // returns the function's record (the earlier one when it was known).
    static ReflectedMethod* Register(const Rtti& type, ReflectedFunction function, bool isStatic,
                                     const char* signatureText);
    // The record of a function, or null.
    static ReflectedMethod* Find(ReflectedFunction function);
    // Every record in registration order.
    static int GetCount();
    static ReflectedMethod* GetAt(int index);
    // Forgets and deletes the records of a type that goes away.
    static void Unregister(Array<ReflectedMethod*>& methods);

private:
    int index;
    ReflectedFunction function;
    bool isStatic;
    std::uint8_t reservedFlag;
    int reserved;
    MethodSignature* signature;
    void* reservedPointer;
};

} // namespace Fm3
