#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define FM3_BLOCK_HEAP_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FM3_BLOCK_HEAP_POISONS 1
#endif
#endif
#ifdef FM3_BLOCK_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace Fm3
{

// A thread's current block of the BlockHeap: the scopes open, where the
// next piece goes, the block's end and head, and the pieces taken from it.
struct BlockHeapThreadBlock
{
    int scopes;
    char* next;
    char* end;
    void* head;
    std::int64_t taken;
};

// Memory for the many small pieces a stream load makes (its objects and
// their names), taken one after another from blocks instead of from the heap
// piece by piece. While a Scope is open on a thread, Take serves that thread
// from its current block; outside a scope, for a piece larger than MaxPiece,
// or when no block can be had, it gives null and the caller uses the heap.
// A piece is given back (Give) on any thread; a block is used again once
// every piece taken from it has been given back. A thread keeps its block
// from one scope to the next, so that many small loads share blocks.
//
// Every block lies in one address range reserved on first use, so whether a
// piece is a block's (Holds) is one comparison.
class BlockHeap
{
public:
    static constexpr std::size_t BlockSize = std::size_t(64) << 10;
    static constexpr std::size_t MaxPiece = 1024;
    // The address range reserved for the blocks (address space only: a
    // block's pages are taken when it is first written).
    static constexpr std::size_t RangeSize = std::size_t(4) << 30;

    // Opens the block service for the thread until it is destroyed; scopes
    // nest.
    class Scope
    {
    public:
        Scope() { ++current.scopes; }
        ~Scope() { --current.scopes; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // size bytes, aligned to 16, from the thread's block; null as above.
    static void* Take(std::size_t size)
    {
        ThreadBlock& block = current;
        if (block.scopes == 0 || size > MaxPiece)
            return nullptr;
        const std::size_t rounded = (size + 15) & ~std::size_t(15);
        if (rounded > static_cast<std::size_t>(block.end - block.next))
            return TakeFresh(size);
        char* piece = block.next;
        block.next += rounded;
        ++block.taken;
        Unpoison(piece, size);
        return piece;
    }

    // Whether the piece lies in a block (else the heap made it).
    static bool Holds(const void* piece)
    {
        return reinterpret_cast<std::uintptr_t>(piece) - rangeStart.load(std::memory_order_relaxed) <
               rangeLength.load(std::memory_order_relaxed);
    }

    // Gives back a piece of size bytes that Take handed out.
    static void Give(void* piece, std::size_t size);

    // Blocks in use (a piece taken from them not given back yet, or a
    // thread's current one) and blocks kept for use again; for tests.
    static int GetBlocksInUse();
    static int GetBlocksKept();

private:
    using ThreadBlock = BlockHeapThreadBlock;

    [[gnu::noinline]] static void* TakeFresh(std::size_t size);
    // Under the address sanitizer a block's memory is poisoned but for the
    // pieces taken and not given back.
    static void Unpoison([[maybe_unused]] void* piece, [[maybe_unused]] std::size_t size)
    {
#ifdef FM3_BLOCK_HEAP_POISONS
        ASAN_UNPOISON_MEMORY_REGION(piece, size);
#endif
    }
    // Ends the thread's claim on its current block.
    static void CloseCurrent();
    friend struct BlockHeapThreadEnd;

    static constinit inline thread_local ThreadBlock current{0, nullptr, nullptr, nullptr, 0};
    static inline std::atomic<std::uintptr_t> rangeStart{0};
    static inline std::atomic<std::uintptr_t> rangeLength{0};
};

} // namespace Fm3
