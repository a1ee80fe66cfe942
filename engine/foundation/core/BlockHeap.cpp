#include "engine/foundation/core/BlockHeap.h"

#include <mutex>
#include <new>

#include <sys/mman.h>

namespace Fm3
{

namespace
{

// A block begins with its head; the pieces follow it.
struct BlockHead
{
    // The pieces taken and not given back; while a thread takes from the
    // block, Open more than that (the thread's count is settled when it
    // lets go of the block), so that only the last give brings it to 0.
    std::atomic<std::int64_t> live;
    BlockHead* nextKept;
};
constexpr std::size_t HeadSize = 64;
static_assert(sizeof(BlockHead) <= HeadSize);
constexpr std::int64_t Open = std::int64_t(1) << 62;

// Blocks given back whole are kept for use again, up to this many with
// their pages; beyond it their pages go back to the system (the addresses
// stay the heap's and are used again first).
constexpr int KeptWithPages = 512;

// The range and the blocks not in use; guarded by the lock, except the
// range's bounds, which are written once.
std::mutex lock;
std::once_flag reserved;
char* rangeBase = nullptr;
std::size_t carved = 0;
BlockHead* kept = nullptr;
int keptCount = 0;
int inUse = 0;

void Poison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t size)
{
#ifdef FM3_BLOCK_HEAP_POISONS
    ASAN_POISON_MEMORY_REGION(at, size);
#endif
}

// Takes the block back into the kept list; its pieces are all given back.
void Recycle(BlockHead* head)
{
    Poison(reinterpret_cast<char*>(head) + HeadSize, BlockHeap::BlockSize - HeadSize);
    std::lock_guard<std::mutex> guard(lock);
    if (keptCount >= KeptWithPages)
        madvise(head, BlockHeap::BlockSize, MADV_DONTNEED);
    // After MADV_DONTNEED the head reads as zero again: write it after.
    head->nextKept = kept;
    kept = head;
    ++keptCount;
    --inUse;
}

BlockHead* HeadOf(const void* piece, std::uintptr_t start)
{
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(piece) - start;
    return reinterpret_cast<BlockHead*>(start + (offset & ~(BlockHeap::BlockSize - 1)));
}

} // namespace

// Lets go of the thread's block when the thread ends.
struct BlockHeapThreadEnd
{
    bool armed = false;
    ~BlockHeapThreadEnd()
    {
        if (armed)
            BlockHeap::CloseCurrent();
    }
};

namespace
{
thread_local BlockHeapThreadEnd threadEnd;
} // namespace

void BlockHeap::CloseCurrent()
{
    ThreadBlock& block = current;
    auto* head = static_cast<BlockHead*>(block.head);
    if (!head)
        return;
    Poison(block.next, static_cast<std::size_t>(block.end - block.next));
    block.head = nullptr;
    block.next = nullptr;
    block.end = nullptr;
    const std::int64_t settle = Open - block.taken;
    block.taken = 0;
    if (head->live.fetch_sub(settle, std::memory_order_acq_rel) == settle)
        Recycle(head);
}

void* BlockHeap::TakeFresh(std::size_t size)
{
    std::call_once(reserved,
                   []
                   {
                       void* range = mmap(nullptr, RangeSize, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                       if (range == MAP_FAILED)
                           return;
                       // Blocks are aligned to their size within the range.
                       const auto start = reinterpret_cast<std::uintptr_t>(range);
                       const std::uintptr_t aligned = (start + BlockSize - 1) & ~(BlockSize - 1);
                       rangeBase = reinterpret_cast<char*>(aligned);
                       rangeStart.store(aligned, std::memory_order_relaxed);
                       rangeLength.store(RangeSize - (aligned - start), std::memory_order_release);
                   });
    const std::size_t length = rangeLength.load(std::memory_order_acquire);
    if (length == 0)
        return nullptr;
    CloseCurrent();
    BlockHead* head = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (kept)
        {
            head = kept;
            kept = head->nextKept;
            --keptCount;
        }
        else if (carved + BlockSize <= length)
        {
            head = reinterpret_cast<BlockHead*>(rangeBase + carved);
            carved += BlockSize;
#ifdef FM3_BLOCK_HEAP_POISONS
            // The leak checker looks for the heap's pieces in what it knows:
            // the objects in the blocks hold many.
            __lsan_register_root_region(head, BlockSize);
#endif
        }
        if (head)
            ++inUse;
    }
    if (!head)
        return nullptr;
    threadEnd.armed = true;
    Unpoison(head, HeadSize);
    Poison(reinterpret_cast<char*>(head) + HeadSize, BlockSize - HeadSize);
    new (head) BlockHead{};
    head->live.store(Open, std::memory_order_relaxed);
    head->nextKept = nullptr;
    ThreadBlock& block = current;
    block.head = head;
    block.next = reinterpret_cast<char*>(head) + HeadSize;
    block.end = reinterpret_cast<char*>(head) + BlockSize;
    block.taken = 0;
    return Take(size);
}

void BlockHeap::Give(void* piece, std::size_t size)
{
    if (!piece)
        return;
    Poison(piece, size);
    BlockHead* head = HeadOf(piece, rangeStart.load(std::memory_order_relaxed));
    if (head->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Recycle(head);
}

int BlockHeap::GetBlocksInUse()
{
    std::lock_guard<std::mutex> guard(lock);
    return inUse;
}

int BlockHeap::GetBlocksKept()
{
    std::lock_guard<std::mutex> guard(lock);
    return keptCount;
}

} // namespace Fm3
