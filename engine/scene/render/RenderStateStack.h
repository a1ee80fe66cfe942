#pragma once

namespace Fm3
{

// One stack of the render-state update: the global states of one kind, or
// the lights, met on the way from the root down to the object being visited.
// It holds plain pointers, no references. A push beyond the capacity is
// counted but not stored, so the pops that follow stay balanced.
template <typename T>
class RenderStateStack
{
public:
    static constexpr int CAPACITY = 64;

    RenderStateStack() : capacity(CAPACITY), top(-1) {}

    void Push(T* entry)
    {
        ++top;
        if (top < capacity)
            storage[top] = entry;
    }
    void Pop()
    {
        if (top >= 0)
            --top;
    }

    // Index of the top entry; -1 when empty, capacity or more after an
    // overflow.
    int GetTop() const { return top; }
    // The entry at the top when it is stored, else null (empty or overflowed).
    T* GetTopEntry() const { return top >= 0 && top < capacity ? storage[top] : nullptr; }
    // The number of stored entries, bottom first: at most the capacity.
    int GetStoredCount() const { return top < capacity ? top + 1 : capacity; }
    T* GetEntry(int index) const { return storage[index]; }

private:
    int capacity;
    int top;
    T* storage[CAPACITY];
};

} // namespace Fm3
