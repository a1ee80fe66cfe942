#pragma once

#include "engine/effects/shadow/ShadowScratch.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Fm3
{

// A growable array whose buffer lives in the shadow scratch registry. It
// owns nothing: copies share the buffer, and the registry frees it when the
// computation ends. Elements are plain values.
template <typename T>
class ScratchArray
{
    static_assert(std::is_trivially_copyable_v<T>, "scratch elements are plain values");

public:
    constexpr explicit ScratchArray(std::int32_t tag = 0) : data(nullptr), count(0), capacity(0), tag(tag) {}

    int GetCount() const { return count; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T& Last() { return data[count - 1]; }
    const T& Last() const { return data[count - 1]; }

    // False, with nothing added, when the registry has no memory left.
    bool Append(const T& value)
    {
        const T copy = value; // value may lie in the buffer that moves
        if (count == capacity)
        {
            const int grown = capacity < 4 ? 4 : 2 * capacity;
            void* block = ShadowScratch::Realloc(data, static_cast<std::size_t>(grown) * sizeof(T), tag);
            if (!block)
                return false;
            data = static_cast<T*>(block);
            capacity = grown;
        }
        data[count++] = copy;
        return true;
    }
    void RemoveLast()
    {
        if (count > 0)
            --count;
    }

private:
    T* data;
    int count;
    int capacity;
    std::int32_t tag;
};

} // namespace Fm3
