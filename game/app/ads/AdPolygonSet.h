#pragma once

#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/app/ads/AdPolygon.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The candidate triangles of one mesh grouped into polygons, per texture
// tile. Each triangle joins the first polygon of its tile that shares a
// point with it (AdPolygon::TryMerge); then, within each tile, every later
// polygon of more than two points that shares a point with an earlier one
// moves into it. The points of the polygons are indexed by tile, position
// and texture coordinate, so that neither step compares point lists.
class AdPolygonSet
{
public:
    AdPolygonSet();
    ~AdPolygonSet();

    AdPolygonSet(const AdPolygonSet&) = delete;
    AdPolygonSet& operator=(const AdPolygonSet&) = delete;

    // A candidate triangle whose centroid lies in tile (tileU, tileV); true
    // when it joined a polygon of the tile, false when it began a new one.
    bool AddTriangle(int tileU, int tileV, const Fm3::Vector3f points[3], const Fm3::Vector2f coordinates[3]);
    // The later polygons of each tile that meet earlier ones move into them.
    void MergeWithinTiles();
    // The polygons tile by tile (rows of v, u increasing along a row), each
    // tile's in the order they began; merged ones are empty.
    std::vector<const AdPolygon*> GetPolygons() const;

private:
    struct Key
    {
        std::int32_t tile;
        float values[5];

        bool operator==(const Key& other) const;
    };
    struct Slot
    {
        Key key;
        // First link of the polygons holding the point; -1: the slot is free.
        std::int32_t head;
    };
    struct Link
    {
        std::int32_t polygon;
        std::int32_t next;
    };
    struct Tile
    {
        std::int32_t u;
        std::int32_t v;
        // The tile's polygons in the order they began.
        std::vector<std::int32_t> polygons;
    };

    // The key of a polygon's point in its tile; false for a point that
    // equals nothing (a coordinate that is not a number).
    bool MakeKey(std::int32_t tile, const AdPolygon& polygon, int point, Key& key) const;
    static std::uint64_t Hash(const Key& key);
    // The slot of the key, -1 without one.
    std::int32_t Find(const Key& key) const;
    // Notes the polygon as holding the points from the first one on.
    void NoteHolder(std::int32_t polygon, int firstPoint);
    void Grow();

    std::vector<AdPolygon> polygons;
    // The tile of each polygon.
    std::vector<std::int32_t> tileOfPolygon;
    std::vector<Tile> tiles;
    // The index of the tile of a (u, v) pair.
    std::unordered_map<std::uint64_t, std::int32_t> tileIndex;
    std::vector<Slot> slots;
    std::size_t usedSlots;
    std::vector<Link> links;
};
