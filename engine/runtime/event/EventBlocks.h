#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Fm3
{

// A fixed store of Count blocks for one kind of event that is posted while
// a race runs (a checkpoint passed, a jump), so that posting one takes no
// heap memory: the kind's operator new takes a free block and its operator
// delete gives it back. A request larger than a block (a derived kind) or
// one made while every block is taken is served by the heap, and such a
// block goes back to it. Blocks are taken and given back on any thread.
// Instantiated where Kind is complete (its operator new and delete).
template <class Kind, int Count = 8>
class EventBlocks
{
public:
    static void* Take(std::size_t size)
    {
        if (size <= Size)
        {
            for (int i = 0; i < Count; ++i)
            {
                if (!taken[i].exchange(true, std::memory_order_acquire))
                    return blocks[i];
            }
        }
        return ::operator new(size);
    }

    static void Give(void* block) noexcept
    {
        if (!block)
            return;
        if (Holds(block))
        {
            taken[Offset(block) / Size].store(false, std::memory_order_release);
            return;
        }
        ::operator delete(block);
    }

    // Whether the block is one of the store's (for tests).
    static bool Holds(const void* block) { return Offset(block) < sizeof blocks; }

private:
    // The block's distance from the store's start as addresses (a block the
    // heap served may lie before it: the difference then wraps far past the
    // store's size).
    static std::uintptr_t Offset(const void* block)
    {
        return reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(&blocks[0][0]);
    }

    static constexpr std::size_t Size = sizeof(Kind);
    // sizeof is a multiple of alignof, so every block keeps the alignment.
    alignas(Kind) static inline unsigned char blocks[Count][Size];
    static inline std::atomic<bool> taken[Count];
};

} // namespace Fm3
