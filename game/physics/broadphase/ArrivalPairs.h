#pragma once

#include "engine/foundation/core/Array.h"
#include "game/physics/broadphase/SpatialHashGrid.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

class CollisionProxy;

// The awake bodies' pair finder of one collision pass: bodies arrive one by
// one, and each is told the earlier ones its box meets, in exactly the order
// a hash grid refilled as they come would list them (Insert with
// candidates).
//
// With few bodies close together that order needs no grid: the entries of a
// slot are in arrival order, and the grid walks the arriving box's cells
// x-major, then y, z fastest, so an earlier body is listed at the first cell
// the two share, the low corner of the overlap of their cell ranges, and by
// arrival within it. Cells inside a block narrower than the grid's distinct
// span never share a slot, so while every cell range of the pass fits in one
// such block no folding can find a body elsewhere. The arrivals' own list is
// tested pair by pair.
//
// A body that leaves that block, a box with no cells or too many, a body
// that arrives twice, or more bodies than the list holds, hands the pass to
// the grid itself: the bodies so far are stored in it as they were when they
// arrived (their boxes then), and from there on the grid answers. Boxes may
// change during a pass (a correction moves both bodies of a pair): the cells
// stay those of the arrival, the box test takes the box as it is, in the
// list as in the grid.
//
// Which earlier arrivals the no-collision lists bar is kept from pass to
// pass: for each place in the arrival order, as long as the bodies up to it
// arrive as in the pass that found it, no list has changed since and no body
// was forgotten (a deleted body's address may come back as another body).
class ArrivalPairs
{
public:
    // The most bodies the list takes before the grid takes over.
    static constexpr int MaxListed = 64;
    static_assert(MaxListed % 4 == 0 && MaxListed <= 64, "a mask of 64 bits, rows in groups of four");

    // The grid the pass falls back to; it must outlive this.
    explicit ArrivalPairs(SpatialHashGrid& grid);

    ArrivalPairs(const ArrivalPairs&) = delete;
    ArrivalPairs& operator=(const ArrivalPairs&) = delete;

    // Starts a pass: no arrivals, the grid cleared.
    void Clear();
    // The body arrives: appends to candidates (empty or not, as the grid's
    // Insert would) the earlier bodies whose boxes meet its box and that
    // neither no-collision list bars, and copies its box into its inserted
    // box.
    void Insert(CollisionProxy* proxy, Array<CollisionProxy*>& candidates);

    // Drops what was kept about the bodies; the world calls it before it
    // deletes one.
    void Forget();

    // Whether the grid answers for the rest of the pass.
    bool IsOnGrid() const { return onGrid; }

private:
    // A body found, with the first cell it shares with the arriving one.
    struct Found
    {
        std::int32_t cell[3];
        int arrival;
    };

    // Whether the list can answer for the body: its cells known, the block
    // still narrow enough, no second arrival, room left.
    bool Listable(const CollisionProxy* proxy, const SpatialHashGrid::CellRange& range) const;
    void MoveToGrid();
    // The earlier arrivals that either no-collision list bars from the
    // arriving body, a bit each by arrival index.
    std::uint64_t BarredBefore(CollisionProxy* proxy);

    SpatialHashGrid& grid;
    bool onGrid;
    // The arrivals so far: each body, its box when it arrived and that
    // box's cells, low x, y, z then high x, y, z, each axis a row.
    int arrived;
    CollisionProxy* proxies[MaxListed];
    float boxes[MaxListed][6];
    std::int32_t cells[6][MaxListed];
    std::vector<Found> found;
    // The arrival order the barred masks were found for, each place's mask,
    // and the no-collision changes then; matching: the arrivals of this pass
    // so far are that order's first ones.
    std::vector<CollisionProxy*> keptOrder;
    std::vector<std::uint64_t> keptBarred;
    std::uint64_t keptChanges;
    bool matching;
    // The block of cells covered by the arrivals so far.
    std::int32_t blockLow[3];
    std::int32_t blockHigh[3];
};

} // namespace Fm3
