#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace Fm3
{

class CollisionProxy;

// Finds, for one proxy's box, the proxies whose boxes overlap it: an
// unbounded grid of cubic cells folded into a table of 2^bits slots. Cell
// (cx, cy, cz) lives in slot ((cx << 0) + (cy << bits/3) + (cz << 2 bits/3))
// & (2^bits - 1) in 32-bit two's-complement arithmetic; cells far apart may
// share a slot, which costs only extra box tests. A proxy is stored in every
// slot its box covers (as often as its cells fall into it).
//
// Cells are visited x-major, then y, with z fastest, so candidates are listed
// in the order of first discovery; the collision pass tests pairs in that
// order. The occupied set keeps Clear proportional to the slots in use.
//
// A box with a non-finite coordinate, or one whose cells lie outside the int
// range (a body that blew up), is neither inserted nor queried; one line is
// logged to "physics" instead.
//
// A box that covers more cells than the table has slots (a body running away)
// is not walked cell by cell: it is kept once in a list of its own, and its
// queries test every stored entry instead. Every query also tests that list,
// after its cells, so boxes still meet such a body where they overlap it.
class SpatialHashGrid
{
public:
    SpatialHashGrid(int bits, float cellSize);
    virtual ~SpatialHashGrid();

    SpatialHashGrid(const SpatialHashGrid&) = delete;
    SpatialHashGrid& operator=(const SpatialHashGrid&) = delete;

    // The cells a box covers on each axis, low to high inclusive.
    struct CellRange
    {
        std::int64_t low[3];
        std::int64_t high[3];
    };

    // Copies the proxy's box into its inserted box and stores the proxy in
    // the slots of the box's cells; with candidates, each cell is queried
    // before the proxy is stored in it.
    void Insert(CollisionProxy* proxy, Array<CollisionProxy*>* candidates);
    // Stores the proxy as Insert without candidates would have when its box
    // was box, which becomes its inserted box.
    void InsertAs(CollisionProxy* proxy, const float box[6]);
    // What one query walked, kept for the next query of the same cells: the
    // entries met in the walk's order (each once), and the grid's changes
    // when they were met.
    struct KeptWalk
    {
        bool valid = false;
        std::uint64_t changes = 0;
        CellRange range{};
        std::vector<CollisionProxy*> met;
    };

    // Appends the overlapping proxies of the cells of the proxy's current box.
    void Query(const CollisionProxy* proxy, Array<CollisionProxy*>& candidates) const;
    // Query through a walk kept from before: while the grid is unchanged and
    // the box covers the same cells, only the entries met are tested again.
    // A walk serves one grid only.
    void Query(const CollisionProxy* proxy, Array<CollisionProxy*>& candidates, KeptWalk& kept) const;
    // Takes every occurrence of the proxy out of the slots of its inserted box.
    void Remove(const CollisionProxy* proxy);
    // Empties every occupied slot.
    void Clear();
    // Appends each entry of the slot that overlaps box and is not yet in
    // candidates; passes over the proxy itself and pairs barred by either
    // no-collision list.
    void QueryCell(Array<CollisionProxy*>& candidates, int slot, const float box[6],
                   const CollisionProxy* proxy) const;

    // The cell of a coordinate, floor(x * inverse cell size) with the product
    // in single precision; false when it is not an int.
    bool GetCell(float coordinate, int& cell) const;
    int GetSlot(int cx, int cy, int cz) const;
    // The cells of each coordinate of the box as GetCell finds them; false
    // when one is not an int.
    bool GetCellRange(const float box[6], CellRange& range) const;
    // True when the range holds more cells than the table has slots.
    bool IsOversized(const CellRange& range) const;
    // Two cells closer than this on every axis never share a slot: cells
    // inside a block of span^3 fold into distinct slots.
    std::int64_t GetDistinctSpan() const { return std::int64_t{1} << shift[1]; }

    int GetTableSize() const { return tableSize; }
    float GetInverseCellSize() const { return inverseCellSize; }
    int GetSlotQuantity(int slot) const;
    CollisionProxy* GetSlotEntry(int slot, int index) const;
    int GetOccupiedCount() const { return static_cast<int>(occupied.size()); }
    // Entries kept apart because their boxes cover too many cells.
    int GetOversizedCount() const { return static_cast<int>(oversized.size()); }
    bool IsOccupied(int slot) const;

private:
    // A slot's entry: the proxy, and the bit of its insertion among the first
    // 64 since the last Clear (0 for later ones). A query remembers the bits
    // of the entries it has tested, so that a proxy met again in another of
    // its cells is passed over: its answer cannot have changed.
    struct Entry
    {
        CollisionProxy* proxy;
        std::uint64_t bit;
    };

    // GetCellRange, in line.
    bool CellsOf(const float box[6], CellRange& range) const;
    // The cells a query of the proxy walks: false when its box has none
    // (logged) or the grid holds nothing to find.
    bool QueryRange(const CollisionProxy* proxy, CellRange& range) const;
    // Every stored entry and every oversized one tested against the box.
    void QueryAll(Array<CollisionProxy*>& candidates, const float box[6], const CollisionProxy* proxy) const;
    // QueryCell that passes over the entries whose bits are in tested;
    // returns tested with the bits of the ones it tested added.
    std::uint64_t ScanSlot(Array<CollisionProxy*>& candidates, int slot, const float box[6],
                           const CollisionProxy* proxy, std::uint64_t tested) const;
    void QueryOversized(Array<CollisionProxy*>& candidates, const float box[6],
                        const CollisionProxy* proxy) const;
    void TestEntry(Array<CollisionProxy*>& candidates, CollisionProxy* other, const float box[6],
                   const CollisionProxy* proxy) const;
    // The rest of TestEntry for a box that meets: the no-collision lists,
    // then the candidates so far.
    void Admit(Array<CollisionProxy*>& candidates, CollisionProxy* other, const CollisionProxy* proxy) const;
    void Store(CollisionProxy* proxy, const float box[6], Array<CollisionProxy*>* candidates);
    void LogUnplaceable(const float box[6]) const;
    void MarkOccupied(int slot);
    void MarkEmpty(int slot);

    int shift[3];
    int tableSize;
    std::uint32_t mask;
    float inverseCellSize;
    // Slot indices that hold entries, and each slot's position in it (-1 when
    // not there); the order of the set never matters.
    std::vector<int> occupied;
    std::vector<int> occupiedAt;
    // One bit per slot, set while it holds entries: a query reads this small
    // table first and the large slot table only for slots in use.
    std::vector<std::uint64_t> occupiedBits;
    // The slots' storage comes from one arena that only grows: a slot keeps
    // its capacity when emptied, and a slot used for the first time (the
    // bodies reach new cells as they travel) takes it from the arena, not
    // from the heap. Declared before the slots, which it outlives.
    std::pmr::monotonic_buffer_resource arena;
    std::vector<std::pmr::vector<Entry>> slots;
    // Counts every change of the slots or the oversized list.
    std::uint64_t changes = 0;
    // The bit of the next insertion (0 from the 65th on), reset by Clear.
    std::uint64_t nextBit = 1;
    std::vector<CollisionProxy*> oversized;
};

} // namespace Fm3
