#pragma once

#include "engine/foundation/core/TypeWord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace Fm3
{

// Type-erased view of any Array, used by the attribute and stream code.
class ArrayBase
{
public:
    virtual int GetQuantity() const = 0;
    virtual const char* GetTypeName() const { return typeName; }
    virtual int GetElementSize() const = 0;
    virtual void* GetData() = 0;
    virtual void BindElement(int index, void* output) = 0;
    // Appends an element given by address (the typed Append, type-erased).
    virtual void* AppendByAddress(const void* element) = 0;

protected:
    explicit ArrayBase(const char* word) : typeName(word) {}
    ArrayBase(const ArrayBase&) = default;
    ArrayBase& operator=(const ArrayBase&) = default;
    ~ArrayBase() = default; // arrays are destroyed through their concrete type

    const char* typeName;
};

// The engine's growable array. It grows by its step or by a tenth of its
// size, whichever is larger; a step of 0 means it never grows and a full
// array overwrites its last element. Indices are clamped, never reported.
template <typename T>
class Array : public ArrayBase
{
    static constexpr bool Plain =
        std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>;

public:
    // Without memory for the first slots the array starts empty, with room
    // for none.
    Array() : ArrayBase(TypeWordOf<T>()), quantity(0), maxQuantity(1), growBy(1), data(Allocate(1))
    {
        if (!data)
            maxQuantity = 0;
    }

    Array(int maximum, int step)
        : ArrayBase(TypeWordOf<T>()), quantity(0), maxQuantity(maximum < 0 ? 0 : maximum),
          growBy(step < 0 ? 0 : step), data(maxQuantity > 0 ? Allocate(maxQuantity) : nullptr)
    {
        if (!data)
            maxQuantity = 0;
    }

    Array(const Array& other)
        : ArrayBase(TypeWordOf<T>()), quantity(0), maxQuantity(0), growBy(0), data(nullptr)
    {
        *this = other;
    }

    ~Array() { Free(data); }

    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        T* fresh = other.maxQuantity > 0 ? Allocate(other.maxQuantity) : nullptr;
        if (fresh)
        {
            for (int i = 0; i < other.maxQuantity; ++i)
                Copy(fresh[i], other.data[i]);
        }
        Free(data);
        data = fresh;
        quantity = fresh ? other.quantity : 0;
        maxQuantity = fresh ? other.maxQuantity : 0;
        growBy = other.growBy;
        return *this;
    }

    int GetQuantity() const final { return quantity; }
    int GetMaxQuantity() const { return maxQuantity; }
    int GetGrowBy() const { return growBy; }
    int GetElementSize() const override { return static_cast<int>(sizeof(T)); }
    void* GetData() override { return data; }
    T* GetArray() { return data; }
    const T* GetArray() const { return data; }
    void BindElement(int, void*) override {}

    T& operator[](int index) { return data[Clamp(index)]; }
    const T& operator[](int index) const { return data[Clamp(index)]; }

    void* AppendByAddress(const void* element) override { return Append(*static_cast<const T*>(element)); }

    T* Append(const T& element)
    {
        if (Aliases(element))
        {
            T copy(element);
            return Append(copy);
        }
        ++quantity;
        if (quantity > maxQuantity)
        {
            if (growBy > 0)
            {
                const int tenth = static_cast<int>(static_cast<double>(maxQuantity) * 1.1);
                const int grown = maxQuantity + growBy;
                SetCapacity(grown > tenth ? grown : tenth, true);
                if (quantity > maxQuantity) // allocation failed
                    quantity = maxQuantity;
            }
            else
            {
                --quantity;
            }
        }
        if (quantity <= 0)
            return nullptr;
        Copy(data[quantity - 1], element);
        return &data[quantity - 1];
    }

    void SetElement(int index, const T& element)
    {
        if (Aliases(element))
        {
            T copy(element);
            SetElement(index, copy);
            return;
        }
        if (index < 0)
            index = 0;
        if (index >= quantity)
        {
            if (index >= maxQuantity)
            {
                if (growBy > 0)
                {
                    const int k =
                        static_cast<int>(static_cast<double>(index - maxQuantity + 1) / growBy + 0.5);
                    SetCapacity(maxQuantity + growBy * (1 + k), true);
                    if (index >= maxQuantity) // allocation failed
                        return;
                }
                else
                {
                    index = quantity - 1;
                }
            }
            if (index < 0)
                return;
            quantity = index + 1;
        }
        Copy(data[index], element);
    }

    void Remove(int index)
    {
        if (index < 0 || index >= quantity)
            return;
        for (int j = index + 1; j < quantity; ++j)
            Copy(data[j - 1], data[j]);
        Reset(data[quantity - 1]);
        --quantity;
    }

    // Removes the element at index by moving the last element into its
    // slot (the order is not kept); the last slot is reset.
    void RemoveBySwap(int index)
    {
        if (index < 0 || index >= quantity)
            return;
        if (index != quantity - 1)
            Copy(data[index], data[quantity - 1]);
        Reset(data[quantity - 1]);
        --quantity;
    }

    void RemoveAll()
    {
        for (int i = 0; i < quantity; ++i)
            Reset(data[i]);
        quantity = 0;
    }

    void SetQuantity(int n)
    {
        if (n < 0)
            n = 0;
        if (maxQuantity < n)
        {
            SetCapacity(n, true);
            if (maxQuantity < n)
                return;
        }
        for (int i = n; i < quantity; ++i)
            Reset(data[i]);
        quantity = n;
    }

    void SetCapacity(int n, bool copy)
    {
        if (n <= 0)
        {
            Free(data);
            data = nullptr;
            quantity = 0;
            maxQuantity = 0;
            return;
        }
        if (n == maxQuantity)
            return;
        T* fresh = Allocate(n);
        if (!fresh)
            return;
        if (copy)
        {
            const int keep = maxQuantity < n ? maxQuantity : n;
            for (int i = 0; i < keep; ++i)
                Copy(fresh[i], data[i]);
            if (n < quantity)
                quantity = n;
        }
        else
        {
            quantity = 0;
        }
        Free(data);
        data = fresh;
        maxQuantity = n;
    }

    // Byte arrays only: takes an exact copy of n bytes.
    void Assign(const void* bytes, int n) requires(sizeof(T) == 1 && Plain)
    {
        Free(data);
        data = nullptr;
        quantity = 0;
        maxQuantity = 0;
        if (n <= 0)
            return;
        data = Allocate(n);
        if (!data)
            return;
        std::memcpy(data, bytes, static_cast<std::size_t>(n));
        quantity = n;
        maxQuantity = n;
    }

private:
    int Clamp(int index) const
    {
        if (index >= quantity)
            index = quantity - 1;
        return index < 0 ? 0 : index;
    }

    bool Aliases(const T& element) const
    {
        const T* p = &element;
        return data && p >= data && p < data + maxQuantity;
    }

    static T* Allocate(int n)
    {
        const std::uint64_t bytes = static_cast<std::uint64_t>(n) * sizeof(T);
        if (bytes > 0xFFFFFFFFull)
            return nullptr; // would not fit in 32 bits: refuse instead of wrapping
        // Fresh slots start zeroed, as removed ones are reset: an array grown
        // by SetQuantity never hands out (or copies on its next growth)
        // bytes that nobody wrote.
        if constexpr (Plain)
            return static_cast<T*>(std::calloc(static_cast<std::size_t>(n), sizeof(T)));
        else
            return new (std::nothrow) T[static_cast<std::size_t>(n)];
    }

    static void Free(T* storage)
    {
        if constexpr (Plain)
            std::free(storage);
        else
            delete[] storage;
    }

    static void Copy(T& target, const T& source)
    {
        if constexpr (Plain)
            std::memcpy(static_cast<void*>(&target), static_cast<const void*>(&source), sizeof(T));
        else
            target = source;
    }

    static void Reset(T& slot)
    {
        if constexpr (Plain)
            std::memset(static_cast<void*>(&slot), 0, sizeof(T));
        else
            slot = T();
    }

    int quantity;
    int maxQuantity;
    int growBy;
    T* data;
};

} // namespace Fm3
