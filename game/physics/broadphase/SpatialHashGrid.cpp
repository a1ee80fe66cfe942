#include "game/physics/broadphase/SpatialHashGrid.h"

#include "engine/foundation/log/Log.h"
#include "game/physics/body/CollisionProxy.h"
#include "game/physics/world/PhysicsLogCategories.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Fm3
{

namespace
{

using Lanes = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));

// A box's low corner and its high corner in lanes, z repeated in the fourth.
struct BoxLanes
{
    explicit BoxLanes(const float box[6])
    {
        Lanes first;
        Lanes last;
        std::memcpy(&first, box, sizeof first);
        std::memcpy(&last, box + 2, sizeof last);
        low = __builtin_shufflevector(first, first, 0, 1, 2, 2);
        high = __builtin_shufflevector(last, last, 1, 2, 3, 3);
    }

    Lanes low;
    Lanes high;
};

// Whether the boxes meet: each of a's lows at most b's high and each of a's
// highs at least b's low, all six compared at once (a comparison with not a
// number fails, as it would one by one).
bool Overlaps(const BoxLanes& a, const BoxLanes& b)
{
    const Ints meet = (a.low <= b.high) & (a.high >= b.low);
#if defined(__SSE__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(meet)) == 0xF;
#else
    return (meet[0] & meet[1] & meet[2]) != 0;
#endif
}

// Asks the memory ahead for the proxy's no-collision list, which the query
// reads for every box that meets.
void PrefetchNoCollisionList(const CollisionProxy* proxy)
{
    if (const Array<CollisionProxy*>* list = proxy->GetNoCollisionList())
        __builtin_prefetch(list);
}

bool Contains(const Array<CollisionProxy*>& candidates, const CollisionProxy* proxy)
{
    CollisionProxy* const* entries = candidates.GetArray();
    const int n = candidates.GetQuantity();
    for (int i = 0; i < n; ++i)
    {
        if (entries[i] == proxy)
            return true;
    }
    return false;
}

} // namespace

SpatialHashGrid::SpatialHashGrid(int bits, float cellSize)
{
    if (bits < 0)
        bits = 0;
    if (bits > 30)
        bits = 30;
    shift[0] = 0;
    shift[1] = bits / 3;
    shift[2] = 2 * (bits / 3);
    tableSize = 1 << bits;
    mask = static_cast<std::uint32_t>(tableSize - 1);
    inverseCellSize = 1.0f / cellSize;
    occupiedAt.assign(static_cast<std::size_t>(tableSize), -1);
    occupiedBits.assign((static_cast<std::size_t>(tableSize) + 63) / 64, 0);
    slots.reserve(static_cast<std::size_t>(tableSize));
    for (int i = 0; i < tableSize; ++i)
        slots.emplace_back(&arena);
}

SpatialHashGrid::~SpatialHashGrid() = default;

bool SpatialHashGrid::GetCell(float coordinate, int& cell) const
{
    const float scaled = coordinate * inverseCellSize;
    // A whole float is an int when it lies in [-2^31, 2^31) (both bounds are
    // floats exactly); infinities and not-a-number fail the test.
    const float whole = std::floor(scaled);
    if (!(whole >= -2147483648.0f && whole < 2147483648.0f))
        return false;
    cell = static_cast<int>(whole);
    return true;
}

int SpatialHashGrid::GetSlot(int cx, int cy, int cz) const
{
    // Unsigned, so that negative cells wrap as in two's complement.
    const std::uint32_t sum = (static_cast<std::uint32_t>(cx) << shift[0]) +
                              (static_cast<std::uint32_t>(cy) << shift[1]) +
                              (static_cast<std::uint32_t>(cz) << shift[2]);
    return static_cast<int>(sum & mask);
}

bool SpatialHashGrid::GetCellRange(const float box[6], CellRange& range) const
{
    return CellsOf(box, range);
}

[[gnu::always_inline]] inline bool SpatialHashGrid::CellsOf(const float box[6], CellRange& range) const
{
    // GetCell of the six coordinates at once, the low corner in one set of
    // lanes and the high corner in another (the fourth lane repeats z).
    // Each lane's product is the scalar one. A floor lies in the int range
    // exactly when the product does (the bounds are whole), and within it
    // the floor is the truncation less 1 where truncating rounded up.
    using Lanes = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    const Lanes scale{inverseCellSize, inverseCellSize, inverseCellSize, inverseCellSize};
    const Lanes low = Lanes{box[0], box[1], box[2], box[2]} * scale;
    const Lanes high = Lanes{box[3], box[4], box[5], box[5]} * scale;
    const Lanes least{-2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f};
    const Lanes beyond{2147483648.0f, 2147483648.0f, 2147483648.0f, 2147483648.0f};
    const Ints inside = (low >= least) & (low < beyond) & (high >= least) & (high < beyond);
    if (!(inside[0] & inside[1] & inside[2]))
        return false;
    const Ints lowTruncated = __builtin_convertvector(low, Ints);
    const Ints highTruncated = __builtin_convertvector(high, Ints);
    // A true comparison is -1 in its lane.
    const Ints lowCells = lowTruncated + (__builtin_convertvector(lowTruncated, Lanes) > low);
    const Ints highCells = highTruncated + (__builtin_convertvector(highTruncated, Lanes) > high);
    for (int axis = 0; axis < 3; ++axis)
    {
        range.low[axis] = lowCells[axis];
        range.high[axis] = highCells[axis];
    }
    return true;
}

bool SpatialHashGrid::IsOversized(const CellRange& range) const
{
    // Each axis spans at most 2^32 cells; the product stops once it passes
    // the table, long before it could overflow.
    std::int64_t cells = 1;
    for (int axis = 0; axis < 3; ++axis)
    {
        cells *= range.high[axis] - range.low[axis] + 1;
        if (cells > tableSize)
            return true;
    }
    return false;
}

void SpatialHashGrid::LogUnplaceable(const float box[6]) const
{
    Log::CategoryError(PhysicsLogCategory,
                       "SpatialHashGrid: box (%g %g %g) - (%g %g %g) has no cells in the grid, skipped",
                       static_cast<double>(box[0]), static_cast<double>(box[1]), static_cast<double>(box[2]),
                       static_cast<double>(box[3]), static_cast<double>(box[4]), static_cast<double>(box[5]));
}

[[gnu::always_inline]] inline void SpatialHashGrid::MarkOccupied(int slot)
{
    int& at = occupiedAt[static_cast<std::size_t>(slot)];
    if (at >= 0)
        return;
    at = static_cast<int>(occupied.size());
    occupied.push_back(slot);
    occupiedBits[static_cast<std::size_t>(slot) >> 6] |= std::uint64_t{1} << (slot & 63);
}

void SpatialHashGrid::MarkEmpty(int slot)
{
    int& at = occupiedAt[static_cast<std::size_t>(slot)];
    if (at < 0)
        return;
    const int last = occupied.back();
    occupied[static_cast<std::size_t>(at)] = last;
    occupiedAt[static_cast<std::size_t>(last)] = at;
    occupied.pop_back();
    at = -1;
    occupiedBits[static_cast<std::size_t>(slot) >> 6] &= ~(std::uint64_t{1} << (slot & 63));
}

void SpatialHashGrid::Insert(CollisionProxy* proxy, Array<CollisionProxy*>* candidates)
{
    Store(proxy, proxy->box, candidates);
}

void SpatialHashGrid::InsertAs(CollisionProxy* proxy, const float box[6])
{
    Store(proxy, box, nullptr);
}

void SpatialHashGrid::Store(CollisionProxy* proxy, const float box[6], Array<CollisionProxy*>* candidates)
{
    if (candidates)
        PrefetchNoCollisionList(proxy);
    ++changes;
    for (int i = 0; i < 6; ++i)
        proxy->insertedBox[i] = box[i];
    CellRange range;
    if (!CellsOf(proxy->insertedBox, range))
    {
        LogUnplaceable(proxy->insertedBox);
        return;
    }
    if (IsOversized(range))
    {
        if (candidates)
            QueryAll(*candidates, proxy->insertedBox, proxy);
        oversized.push_back(proxy);
        return;
    }
    const Entry entry{proxy, nextBit};
    nextBit <<= 1;
    std::uint64_t tested = 0;
    for (std::int64_t cx = range.low[0]; cx <= range.high[0]; ++cx)
    {
        for (std::int64_t cy = range.low[1]; cy <= range.high[1]; ++cy)
        {
            for (std::int64_t cz = range.low[2]; cz <= range.high[2]; ++cz)
            {
                const int slot = GetSlot(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz));
                if (candidates)
                    tested = ScanSlot(*candidates, slot, proxy->insertedBox, proxy, tested);
                slots[static_cast<std::size_t>(slot)].push_back(entry);
                MarkOccupied(slot);
            }
        }
    }
    if (candidates)
        QueryOversized(*candidates, proxy->insertedBox, proxy);
}

bool SpatialHashGrid::QueryRange(const CollisionProxy* proxy, CellRange& range) const
{
    if (!CellsOf(proxy->box, range))
    {
        LogUnplaceable(proxy->box);
        return false;
    }
    // An empty grid (the sleeping bodies' while all are awake) has nothing
    // to find.
    return !occupied.empty() || !oversized.empty();
}

void SpatialHashGrid::Query(const CollisionProxy* proxy, Array<CollisionProxy*>& candidates) const
{
    CellRange range;
    if (!QueryRange(proxy, range))
        return;
    PrefetchNoCollisionList(proxy);
    if (IsOversized(range))
    {
        QueryAll(candidates, proxy->box, proxy);
        return;
    }
    std::uint64_t tested = 0;
    for (std::int64_t cx = range.low[0]; cx <= range.high[0]; ++cx)
    {
        for (std::int64_t cy = range.low[1]; cy <= range.high[1]; ++cy)
        {
            for (std::int64_t cz = range.low[2]; cz <= range.high[2]; ++cz)
            {
                const int slot = GetSlot(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz));
                tested = ScanSlot(candidates, slot, proxy->box, proxy, tested);
            }
        }
    }
    QueryOversized(candidates, proxy->box, proxy);
}

void SpatialHashGrid::Query(const CollisionProxy* proxy, Array<CollisionProxy*>& candidates,
                            KeptWalk& kept) const
{
    CellRange range;
    if (!QueryRange(proxy, range))
        return;
    if (IsOversized(range))
    {
        PrefetchNoCollisionList(proxy);
        QueryAll(candidates, proxy->box, proxy);
        return;
    }
    bool same = kept.valid && kept.changes == changes;
    for (int axis = 0; axis < 3 && same; ++axis)
        same = kept.range.low[axis] == range.low[axis] && kept.range.high[axis] == range.high[axis];
    if (!same)
    {
        // The walk of Query: cells x-major, z fastest, each slot's entries
        // in order, then the oversized ones. Query tests an entry met again
        // with the same answer, so each is kept once where first met.
        kept.met.clear();
        for (std::int64_t cx = range.low[0]; cx <= range.high[0]; ++cx)
        {
            for (std::int64_t cy = range.low[1]; cy <= range.high[1]; ++cy)
            {
                for (std::int64_t cz = range.low[2]; cz <= range.high[2]; ++cz)
                {
                    const int slot =
                        GetSlot(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz));
                    if ((occupiedBits[static_cast<std::size_t>(slot) >> 6] &
                         (std::uint64_t{1} << (slot & 63))) == 0)
                        continue;
                    for (const Entry& entry : slots[static_cast<std::size_t>(slot)])
                    {
                        if (std::find(kept.met.begin(), kept.met.end(), entry.proxy) == kept.met.end())
                            kept.met.push_back(entry.proxy);
                    }
                }
            }
        }
        for (CollisionProxy* other : oversized)
        {
            if (std::find(kept.met.begin(), kept.met.end(), other) == kept.met.end())
                kept.met.push_back(other);
        }
        kept.valid = true;
        kept.changes = changes;
        kept.range = range;
    }
    if (kept.met.empty())
        return;
    PrefetchNoCollisionList(proxy);
    for (CollisionProxy* other : kept.met)
        TestEntry(candidates, other, proxy->box, proxy);
}

void SpatialHashGrid::Remove(const CollisionProxy* proxy)
{
    // An inserted box without cells was never stored: nothing to take out.
    ++changes;
    CellRange range;
    if (!CellsOf(proxy->insertedBox, range))
        return;
    if (IsOversized(range))
    {
        std::erase(oversized, proxy);
        return;
    }
    for (std::int64_t cx = range.low[0]; cx <= range.high[0]; ++cx)
    {
        for (std::int64_t cy = range.low[1]; cy <= range.high[1]; ++cy)
        {
            for (std::int64_t cz = range.low[2]; cz <= range.high[2]; ++cz)
            {
                const int slot = GetSlot(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz));
                std::pmr::vector<Entry>& entries = slots[static_cast<std::size_t>(slot)];
                for (std::size_t i = 0; i < entries.size();)
                {
                    if (entries[i].proxy == proxy)
                    {
                        // The last entry moves into the freed place and is
                        // examined next.
                        entries[i] = entries.back();
                        entries.pop_back();
                    }
                    else
                    {
                        ++i;
                    }
                }
                if (entries.empty())
                    MarkEmpty(slot);
            }
        }
    }
}

void SpatialHashGrid::Clear()
{
    ++changes;
    for (const int slot : occupied)
    {
        slots[static_cast<std::size_t>(slot)].clear();
        occupiedAt[static_cast<std::size_t>(slot)] = -1;
        occupiedBits[static_cast<std::size_t>(slot) >> 6] = 0;
    }
    occupied.clear();
    oversized.clear();
    nextBit = 1;
}

void SpatialHashGrid::QueryCell(Array<CollisionProxy*>& candidates, int slot, const float box[6],
                                const CollisionProxy* proxy) const
{
    ScanSlot(candidates, slot, box, proxy, 0);
}

[[gnu::always_inline]] inline std::uint64_t SpatialHashGrid::ScanSlot(Array<CollisionProxy*>& candidates,
                                                                      int slot, const float box[6],
                                                                      const CollisionProxy* proxy,
                                                                      std::uint64_t tested) const
{
    if ((occupiedBits[static_cast<std::size_t>(slot) >> 6] & (std::uint64_t{1} << (slot & 63))) == 0)
        return tested;
    const BoxLanes lanes(box);
    for (const Entry& entry : slots[static_cast<std::size_t>(slot)])
    {
        // An entry tested before in this query got its answer then (no box
        // changes during a query): listed, or turned away for good.
        if (tested & entry.bit)
            continue;
        tested |= entry.bit;
        // TestEntry, with the box test in line.
        CollisionProxy* other = entry.proxy;
        if (other != proxy && Overlaps(BoxLanes(other->box), lanes))
            Admit(candidates, other, proxy);
    }
    return tested;
}

void SpatialHashGrid::QueryAll(Array<CollisionProxy*>& candidates, const float box[6],
                               const CollisionProxy* proxy) const
{
    // Any entry that overlaps the box shares a cell with it, so this finds
    // what the cell walk would; the order follows the occupied set.
    std::uint64_t tested = 0;
    for (const int slot : occupied)
        tested = ScanSlot(candidates, slot, box, proxy, tested);
    QueryOversized(candidates, box, proxy);
}

void SpatialHashGrid::QueryOversized(Array<CollisionProxy*>& candidates, const float box[6],
                                     const CollisionProxy* proxy) const
{
    for (CollisionProxy* other : oversized)
        TestEntry(candidates, other, box, proxy);
}

void SpatialHashGrid::TestEntry(Array<CollisionProxy*>& candidates, CollisionProxy* other, const float box[6],
                                const CollisionProxy* proxy) const
{
    // A box wider than the table's span meets its own earlier entries.
    if (other == proxy)
        return;
    // The box test first: it turns most entries away, and the no-collision
    // lists are searched only for the boxes that meet.
    if (!Overlaps(BoxLanes(other->box), BoxLanes(box)))
        return;
    Admit(candidates, other, proxy);
}

void SpatialHashGrid::Admit(Array<CollisionProxy*>& candidates, CollisionProxy* other,
                            const CollisionProxy* proxy) const
{
    if (proxy->ExcludesCollisionWith(other) || other->ExcludesCollisionWith(proxy))
        return;
    if (!Contains(candidates, other))
        candidates.Append(other);
}

int SpatialHashGrid::GetSlotQuantity(int slot) const
{
    if (slot < 0 || slot >= tableSize)
        return 0;
    return static_cast<int>(slots[static_cast<std::size_t>(slot)].size());
}

CollisionProxy* SpatialHashGrid::GetSlotEntry(int slot, int index) const
{
    if (index < 0 || index >= GetSlotQuantity(slot))
        return nullptr;
    return slots[static_cast<std::size_t>(slot)][static_cast<std::size_t>(index)].proxy;
}

bool SpatialHashGrid::IsOccupied(int slot) const
{
    return slot >= 0 && slot < tableSize && occupiedAt[static_cast<std::size_t>(slot)] >= 0;
}

} // namespace Fm3
