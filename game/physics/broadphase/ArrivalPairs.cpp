#include "game/physics/broadphase/ArrivalPairs.h"

#include "game/physics/body/CollisionProxy.h"

#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Fm3
{

namespace
{

using Ints = std::int32_t __attribute__((vector_size(16)));

// The grid's box test: each of other's lows at most the box's high and each
// of its highs at least the box's low (false with not a number).
bool Meets(const float other[6], const float box[6])
{
    return other[0] <= box[3] && other[1] <= box[4] && other[2] <= box[5] && other[3] >= box[0] &&
           other[4] >= box[1] && other[5] >= box[2];
}

bool Listed(const Array<CollisionProxy*>& candidates, const CollisionProxy* proxy)
{
    for (int i = 0; i < candidates.GetQuantity(); ++i)
    {
        if (candidates[i] == proxy)
            return true;
    }
    return false;
}

// Whether a is met before b: the earlier first cell in the grid's walk
// (x-major, z fastest), then the earlier arrival.
template <typename F>
bool Before(const F& a, const F& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.cell[axis] != b.cell[axis])
            return a.cell[axis] < b.cell[axis];
    }
    return a.arrival < b.arrival;
}

} // namespace

ArrivalPairs::ArrivalPairs(SpatialHashGrid& hashGrid)
    : grid(hashGrid), onGrid(false), arrived(0), keptChanges(0),
      matching(false), blockLow{0, 0, 0}, blockHigh{0, 0, 0}
{
    found.reserve(MaxListed);
    keptOrder.reserve(MaxListed);
    keptBarred.reserve(MaxListed);
}

void ArrivalPairs::Clear()
{
    grid.Clear();
    arrived = 0;
    onGrid = false;
    const std::uint64_t changes = CollisionProxy::GetNoCollisionChanges();
    if (changes != keptChanges)
        Forget();
    keptChanges = changes;
    matching = true;
}

void ArrivalPairs::Forget()
{
    keptOrder.clear();
    keptBarred.clear();
}

std::uint64_t ArrivalPairs::BarredBefore(CollisionProxy* proxy)
{
    const auto at = static_cast<std::size_t>(arrived);
    if (matching && at < keptOrder.size() && keptOrder[at] == proxy)
        return keptBarred[at];
    matching = false;
    std::uint64_t barred = 0;
    for (int i = 0; i < arrived; ++i)
    {
        CollisionProxy* other = proxies[i];
        if (proxy->ExcludesCollisionWith(other) || other->ExcludesCollisionWith(proxy))
            barred |= std::uint64_t{1} << i;
    }
    keptOrder.resize(at);
    keptBarred.resize(at);
    keptOrder.push_back(proxy);
    keptBarred.push_back(barred);
    return barred;
}

bool ArrivalPairs::Listable(const CollisionProxy* proxy, const SpatialHashGrid::CellRange& range) const
{
    if (arrived >= MaxListed || grid.IsOversized(range))
        return false;
    const std::int64_t span = grid.GetDistinctSpan();
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::int64_t low =
            arrived == 0 || range.low[axis] < blockLow[axis] ? range.low[axis] : blockLow[axis];
        const std::int64_t high =
            arrived == 0 || range.high[axis] > blockHigh[axis] ? range.high[axis] : blockHigh[axis];
        if (high - low >= span)
            return false;
    }
    // A body in its place of the kept order is no second arrival: each
    // place there was taken by a body that was none either, after the same
    // bodies as now.
    const auto at = static_cast<std::size_t>(arrived);
    if (matching && at < keptOrder.size() && keptOrder[at] == proxy)
        return true;
    bool again = false;
    for (int i = 0; i < arrived; ++i)
        again |= proxies[i] == proxy;
    return !again;
}

void ArrivalPairs::MoveToGrid()
{
    onGrid = true;
    for (int i = 0; i < arrived; ++i)
        grid.InsertAs(proxies[i], boxes[i]);
    arrived = 0;
}

void ArrivalPairs::Insert(CollisionProxy* proxy, Array<CollisionProxy*>& candidates)
{
    if (!onGrid)
    {
        SpatialHashGrid::CellRange range;
        if (!grid.GetCellRange(proxy->box, range) || !Listable(proxy, range))
            MoveToGrid();
        else
        {
            // The cells lie in the int range (GetCellRange), and within one
            // block of the others.
            std::int32_t own[6];
            for (int axis = 0; axis < 3; ++axis)
            {
                own[axis] = static_cast<std::int32_t>(range.low[axis]);
                own[axis + 3] = static_cast<std::int32_t>(range.high[axis]);
            }
            // The earlier arrivals whose cells overlap the body's, a bit each,
            // four arrivals at a time (the rows are whole groups of four).
            std::uint64_t sharing = 0;
            for (int i = 0; i < arrived; i += 4)
            {
                Ints row[6];
                for (int k = 0; k < 6; ++k)
                    std::memcpy(&row[k], &cells[k][i], sizeof row[k]);
                const Ints shares = (row[0] <= own[3]) & (row[1] <= own[4]) & (row[2] <= own[5]) &
                                    (row[3] >= own[0]) & (row[4] >= own[1]) & (row[5] >= own[2]);
#if defined(__SSE__)
                // The lanes' sign bits, lane 0 lowest (a true lane is -1).
                const int lanes = _mm_movemask_ps(reinterpret_cast<__m128>(shares));
                sharing |= static_cast<std::uint64_t>(static_cast<unsigned>(lanes)) << i;
#else
                for (int lane = 0; lane < 4; ++lane)
                    sharing |= static_cast<std::uint64_t>(shares[lane] & 1) << (i + lane);
#endif
            }
            if (arrived < 64)
                sharing &= (std::uint64_t{1} << arrived) - 1;
            if (sharing != 0)
                sharing &= ~BarredBefore(proxy);
            else
                BarredBefore(proxy);

            const float* box = proxy->box;
            found.clear();
            for (; sharing != 0; sharing &= sharing - 1)
            {
                const int i = __builtin_ctzll(sharing);
                if (!Meets(proxies[i]->box, box))
                    continue;
                Found meeting;
                for (int axis = 0; axis < 3; ++axis)
                    meeting.cell[axis] = cells[axis][i] > own[axis] ? cells[axis][i] : own[axis];
                meeting.arrival = i;
                // Insertion into the order of the grid's walk.
                found.push_back(meeting);
                for (std::size_t j = found.size() - 1; j > 0 && Before(found[j], found[j - 1]); --j)
                    std::swap(found[j], found[j - 1]);
            }
            for (const Found& meeting : found)
            {
                CollisionProxy* other = proxies[meeting.arrival];
                if (!Listed(candidates, other))
                    candidates.Append(other);
            }

            proxies[arrived] = proxy;
            for (int i = 0; i < 6; ++i)
            {
                boxes[arrived][i] = box[i];
                proxy->insertedBox[i] = box[i];
                cells[i][arrived] = own[i];
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                if (arrived == 0 || own[axis] < blockLow[axis])
                    blockLow[axis] = own[axis];
                if (arrived == 0 || own[axis + 3] > blockHigh[axis])
                    blockHigh[axis] = own[axis + 3];
            }
            ++arrived;
            return;
        }
    }
    grid.Insert(proxy, &candidates);
}

} // namespace Fm3
