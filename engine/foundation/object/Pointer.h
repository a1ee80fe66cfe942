#pragma once

#include <cstddef>
#include <type_traits>

namespace Fm3
{

// Reference-counting smart pointer to an Object (T needs IncrementReferences
// and Release). Null is never counted; assigning a different pointer counts
// the new one before releasing the old one, so re-assigning an object held
// only through this pointer is safe.
template <typename T>
class Pointer
{
public:
    Pointer() : object(nullptr) {}
    Pointer(T* raw) : object(raw)
    {
        if (object)
            object->IncrementReferences();
    }
    Pointer(const Pointer& other) : Pointer(other.object) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Pointer(const Pointer<U>& other)
        : Pointer(static_cast<T*>(other.Get()))
    {
    }
    ~Pointer()
    {
        if (object)
            object->Release();
    }

    Pointer& operator=(T* raw)
    {
        if (object != raw)
        {
            if (raw)
                raw->IncrementReferences();
            T* old = object;
            object = raw;
            if (old)
                old->Release();
        }
        return *this;
    }
    Pointer& operator=(const Pointer& other) { return *this = other.object; }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Pointer& operator=(const Pointer<U>& other)
    {
        return *this = static_cast<T*>(other.Get());
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    operator T*() const { return object; }
    bool operator==(T* raw) const { return object == raw; }
    bool operator==(std::nullptr_t) const { return object == nullptr; }

private:
    T* object;
};

} // namespace Fm3
