#pragma once

// Replaces the program's operator new and delete to count heap allocations,
// so that a benchmark can tell its steady state allocates nothing. Include it
// in one file of a benchmark program only.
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

} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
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
