#include "game/physics/broadphase/ArrivalPairs.h"

#include "game/physics/body/CollisionProxy.h"

#include <utility>

namespace Fm3
{

namespace
{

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
    : grid(hashGrid), onGrid(false), keptChanges(0), matching(false), blockLow{0, 0, 0}, blockHigh{0, 0, 0}
{
    arrivals.reserve(MaxListed);
    found.reserve(MaxListed);
    keptOrder.reserve(MaxListed);
    keptBarred.reserve(MaxListed);
}

void ArrivalPairs::Clear()
{
    grid.Clear();
    arrivals.clear();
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
    const std::size_t at = arrivals.size();
    if (matching && at < keptOrder.size() && keptOrder[at] == proxy)
        return keptBarred[at];
    matching = false;
    std::uint64_t barred = 0;
    for (std::size_t i = 0; i < at; ++i)
    {
        CollisionProxy* other = arrivals[i].proxy;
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
    if (static_cast<int>(arrivals.size()) >= MaxListed || grid.IsOversized(range))
        return false;
    const std::int64_t span = grid.GetDistinctSpan();
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::int64_t low =
            arrivals.empty() || range.low[axis] < blockLow[axis] ? range.low[axis] : blockLow[axis];
        const std::int64_t high =
            arrivals.empty() || range.high[axis] > blockHigh[axis] ? range.high[axis] : blockHigh[axis];
        if (high - low >= span)
            return false;
    }
    for (const Arrival& arrival : arrivals)
    {
        if (arrival.proxy == proxy)
            return false;
    }
    return true;
}

void ArrivalPairs::MoveToGrid()
{
    onGrid = true;
    for (const Arrival& arrival : arrivals)
        grid.InsertAs(arrival.proxy, arrival.box);
    arrivals.clear();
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
            const float* box = proxy->box;
            const std::uint64_t barred = BarredBefore(proxy);
            found.clear();
            for (std::size_t i = 0; i < arrivals.size(); ++i)
            {
                if ((barred >> i) & 1)
                    continue;
                const Arrival& earlier = arrivals[i];
                Found meeting;
                bool shared = true;
                for (int axis = 0; axis < 3; ++axis)
                {
                    const std::int64_t low =
                        earlier.low[axis] > range.low[axis] ? earlier.low[axis] : range.low[axis];
                    const std::int64_t high =
                        earlier.high[axis] < range.high[axis] ? earlier.high[axis] : range.high[axis];
                    shared = shared && low <= high;
                    meeting.cell[axis] = low;
                }
                if (!shared || !Meets(earlier.proxy->box, box))
                    continue;
                meeting.arrival = static_cast<int>(i);
                // Insertion into the order of the grid's walk.
                found.push_back(meeting);
                for (std::size_t j = found.size() - 1; j > 0 && Before(found[j], found[j - 1]); --j)
                    std::swap(found[j], found[j - 1]);
            }
            for (const Found& meeting : found)
            {
                CollisionProxy* other = arrivals[static_cast<std::size_t>(meeting.arrival)].proxy;
                if (!Listed(candidates, other))
                    candidates.Append(other);
            }

            Arrival arrival;
            arrival.proxy = proxy;
            for (int i = 0; i < 6; ++i)
            {
                arrival.box[i] = box[i];
                proxy->insertedBox[i] = box[i];
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                arrival.low[axis] = range.low[axis];
                arrival.high[axis] = range.high[axis];
                if (arrivals.empty() || range.low[axis] < blockLow[axis])
                    blockLow[axis] = range.low[axis];
                if (arrivals.empty() || range.high[axis] > blockHigh[axis])
                    blockHigh[axis] = range.high[axis];
            }
            arrivals.push_back(arrival);
            return;
        }
    }
    grid.Insert(proxy, &candidates);
}

} // namespace Fm3
