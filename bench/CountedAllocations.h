#pragma once

// Counts the program's heap allocations, so that a benchmark can tell its
// steady state allocates nothing: the C allocation functions are replaced
// by counting ones that hand over to the C library's own, and operator new
// and delete go through them. The engine's arrays of plain values take
// their storage with malloc, not new, so both ways are counted. Include it in
// one file of a benchmark program only.
#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators below pair malloc with free; the compiler, seeing
// them inlined at the new and delete expressions of the including file, takes
// that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{

std::atomic<long> allocations{0};
// The allocations of one thread: counted only on a thread that sets
// threadCounted, so that a benchmark can tell its own thread's from those
// of the threads beside it.
thread_local bool threadCounted = false;
thread_local long threadAllocations = 0;

void CountAllocation()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (threadCounted)
        ++threadAllocations;
}

} // namespace

// The C library's allocator under its own names.
extern "C" void* __libc_malloc(std::size_t size) noexcept;
extern "C" void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, std::size_t size) noexcept;

extern "C" void* malloc(std::size_t size) noexcept
{
    CountAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_calloc(count, size);
}

// A resize counts as an allocation; a release through realloc does not.
extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    if (size != 0)
        CountAllocation();
    return __libc_realloc(block, size);
}

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
