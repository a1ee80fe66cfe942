/*
 * Triangles are grouped into polygons by looking up their corners in a hash table. Each used slot
 * holds one corner key and the head of a chain in links that names the polygons holding that
 * corner. AddTriangle looks up three corners, joins or begins a polygon, then notes the new points
 * so that the next triangle can find them. MergeWithinTiles follows the same chains but does not
 * update them, so it belongs after the last AddTriangle. GetPolygons then lists the result in tile
 * order.
 */
#include "game/app/ads/AdPolygonSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

using Fm3::Vector2f;
using Fm3::Vector3f;

bool AdPolygonSet::Key::operator==(const Key& other) const
{
    if (tile != other.tile)
        return false;
    for (int i = 0; i < 5; ++i)
        if (values[i] != other.values[i])
            return false;
    return true;
}

AdPolygonSet::AdPolygonSet() : usedSlots(0)
{
    slots.resize(1024, Slot{Key{}, -1});
}

AdPolygonSet::~AdPolygonSet() = default;

bool AdPolygonSet::MakeKey(std::int32_t tile, const AdPolygon& polygon, int point, Key& key) const
{
    const Vector3f& p = polygon.GetPoint(point);
    const Vector2f& t = polygon.GetCoordinate(point);
    const float values[5] = {p.x, p.y, p.z, t.x, t.y};
    key.tile = tile;
    for (int i = 0; i < 5; ++i)
    {
        if (std::isnan(values[i]))
            return false;
        // -0 equals 0 and must hash alike.
        key.values[i] = values[i] == 0.0f ? 0.0f : values[i];
    }
    return true;
}

// The bit patterns are hashed while keys compare by value, so equal keys need equal bits; MakeKey
// sees to that for zero. The last step folds high bits down, because the callers mask off all but
// the low ones.
std::uint64_t AdPolygonSet::Hash(const Key& key)
{
    std::uint64_t hash = 1469598103934665603ull ^ static_cast<std::uint32_t>(key.tile);
    for (const float value : key.values)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash ^ (hash >> 31);
}

// Linear probing: a free slot ends the search, which works because slots are not freed one by one.
// The loop has no other bound; it ends because NoteHolder keeps at least half the slots free.
std::int32_t AdPolygonSet::Find(const Key& key) const
{
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask)
    {
        const Slot& slot = slots[i];
        if (slot.head < 0)
            return -1;
        if (slot.key == key)
            return static_cast<std::int32_t>(i);
    }
}

// The mask changes with the size, so every key is placed anew. Copying head carries the whole
// chain along, as links stays untouched, and the old keys are distinct, so the first free slot
// will do.
void AdPolygonSet::Grow()
{
    std::vector<Slot> old(slots.size() * 2, Slot{Key{}, -1});
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old)
    {
        if (slot.head < 0)
            continue;
        std::size_t i = Hash(slot.key) & mask;
        while (slots[i].head >= 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

void AdPolygonSet::NoteHolder(std::int32_t polygon, int firstPoint)
{
    const AdPolygon& held = polygons[static_cast<std::size_t>(polygon)];
    const std::int32_t tile = tileOfPolygon[static_cast<std::size_t>(polygon)];
    Key key;
    for (int i = firstPoint; i < held.GetPointCount(); ++i)
    {
        if (!MakeKey(tile, held, i, key))
            continue;
        // With 1024 slots this grows once 512 are used (2 * 513 > 1024). It comes before the
        // probe, because growing moves the slots.
        if (2 * (usedSlots + 1) > slots.size())
            Grow();
        const std::size_t mask = slots.size() - 1;
        std::size_t s = Hash(key) & mask;
        while (slots[s].head >= 0 && !(slots[s].key == key))
            s = (s + 1) & mask;
        Slot& slot = slots[s];
        if (slot.head < 0)
        {
            slot.key = key;
            ++usedSlots;
        }
        else if (links[static_cast<std::size_t>(slot.head)].polygon == polygon)
        {
            // A corner the polygon already holds needs no second link. Only the newest link is
            // checked, so a polygon can appear twice in a chain when another was noted in between;
            // both readers of the chains tolerate that.
            continue;
        }
        links.push_back(Link{polygon, slot.head});
        slot.head = static_cast<std::int32_t>(links.size()) - 1;
    }
}

bool AdPolygonSet::AddTriangle(int tileU, int tileV, const Vector3f points[3], const Vector2f coordinates[3])
{
    // v fills the high half and u the low half. Going through uint32 keeps a negative u from
    // spreading its sign into v: (-1, 2) gives 0x00000002FFFFFFFF.
    const std::uint64_t tileKey = static_cast<std::uint64_t>(static_cast<std::uint32_t>(tileV)) << 32 |
                                  static_cast<std::uint32_t>(tileU);
    auto found = tileIndex.find(tileKey);
    if (found == tileIndex.end())
    {
        found = tileIndex.emplace(tileKey, static_cast<std::int32_t>(tiles.size())).first;
        tiles.push_back(Tile{tileU, tileV, {}});
    }
    const std::int32_t tile = found->second;
    AdPolygon candidate(points, coordinates);

    // Polygons begin in order, so within a tile a smaller index is an
    // earlier polygon: the first that lies in the candidate's tile wins.
    std::int32_t first = -1;
    Key key;
    for (int i = 0; i < 3; ++i)
    {
        if (!MakeKey(tile, candidate, i, key))
            continue;
        const std::int32_t slot = Find(key);
        if (slot < 0)
            continue;
        // The whole chain is walked, since it runs newest first and the smallest index is wanted.
        // The tile is tested again because appended triangles may have carried a polygon's mean
        // coordinate out of it.
        for (std::int32_t link = slots[static_cast<std::size_t>(slot)].head; link >= 0;
             link = links[static_cast<std::size_t>(link)].next)
        {
            const std::int32_t polygon = links[static_cast<std::size_t>(link)].polygon;
            if ((first < 0 || polygon < first) &&
                AdPolygon::InSameTile(polygons[static_cast<std::size_t>(polygon)], candidate))
                first = polygon;
        }
    }
    if (first >= 0)
    {
        AdPolygon& polygon = polygons[static_cast<std::size_t>(first)];
        const int firstNew = polygon.GetPointCount();
        polygon.Append(candidate);
        NoteHolder(first, firstNew);
        return true;
    }
    polygons.push_back(std::move(candidate));
    tileOfPolygon.push_back(tile);
    const std::int32_t index = static_cast<std::int32_t>(polygons.size()) - 1;
    tiles[static_cast<std::size_t>(tile)].polygons.push_back(index);
    NoteHolder(index, 0);
    return false;
}

void AdPolygonSet::MergeWithinTiles()
{
    // For each polygon in turn, the later polygons that share a point with
    // it are visited in order; one that moves in brings its points, and with
    // them the polygons after it that share those.
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<std::int32_t>> partners;
    Key key;
    auto queueHolders = [&](std::int32_t polygon, std::int32_t after)
    {
        const AdPolygon& held = polygons[static_cast<std::size_t>(polygon)];
        const std::int32_t tile = tileOfPolygon[static_cast<std::size_t>(polygon)];
        for (int i = 0; i < held.GetPointCount(); ++i)
        {
            if (!MakeKey(tile, held, i, key))
                continue;
            const std::int32_t slot = Find(key);
            if (slot < 0)
                continue;
            for (std::int32_t link = slots[static_cast<std::size_t>(slot)].head; link >= 0;
                 link = links[static_cast<std::size_t>(link)].next)
                if (links[static_cast<std::size_t>(link)].polygon > after)
                    partners.push(links[static_cast<std::size_t>(link)].polygon);
        }
    };
    const std::int32_t count = static_cast<std::int32_t>(polygons.size());
    for (std::int32_t a = 0; a < count; ++a)
    {
        AdPolygon& polygon = polygons[static_cast<std::size_t>(a)];
        if (polygon.GetPointCount() == 0)
            continue;
        queueHolders(a, a);
        std::int32_t last = a;
        while (!partners.empty())
        {
            const std::int32_t b = partners.top();
            partners.pop();
            // Repeats are dropped, so b only rises. A polygon that shares points solely with a
            // later arrival stays out: if 2 joins 0 and 1 touches only 2, then 1 remains separate.
            if (b <= last)
                continue;
            last = b;
            AdPolygon& later = polygons[static_cast<std::size_t>(b)];
            if (later.GetPointCount() > 2 && AdPolygon::InSameTile(polygon, later))
            {
                polygon.Append(later);
                // Must run before Clear, since it reads the points of b itself.
                queueHolders(b, b);
                later.Clear();
            }
        }
    }
}

// The pointers lead into the polygons vector, so a later AddTriangle may invalidate them. Tiles
// have distinct (u, v) pairs, which makes the sorted order unique.
std::vector<const AdPolygon*> AdPolygonSet::GetPolygons() const
{
    std::vector<const Tile*> ordered;
    ordered.reserve(tiles.size());
    for (const Tile& tile : tiles)
        ordered.push_back(&tile);
    std::sort(ordered.begin(), ordered.end(),
              [](const Tile* a, const Tile* b) { return a->v != b->v ? a->v < b->v : a->u < b->u; });
    std::vector<const AdPolygon*> result;
    result.reserve(polygons.size());
    for (const Tile* tile : ordered)
        for (const std::int32_t index : tile->polygons)
            result.push_back(&polygons[static_cast<std::size_t>(index)]);
    return result;
}
