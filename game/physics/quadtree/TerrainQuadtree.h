#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/collision/SurfaceContact.h"
#include "game/physics/quadtree/QuadtreeLeaf.h"
#include "game/physics/quadtree/QuadtreeNode.h"
#include "game/physics/quadtree/TerrainTriangle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fm3
{

class TriMesh;

// The static collision geometry of a race track: the world-space triangles
// of the track's meshes, sorted into a quadtree over the horizontal (x, z)
// plane. It says which triangle lies under a point and at what height
// (exact), the height of the plane fitted to the point's leaf (approximate),
// and how deep a point lies below the triangle under it.
//
// Filled with AddMesh, built once with Build, then only queried; one tree is
// shared by every skier's world of a race. Queries before Build find no
// terrain. Nodes and leaves come from blocks of 1000, so a track of tens of
// thousands of triangles builds without an allocation per node. Everything
// the replayed physics reads (HeightAt, ContactAt) is single precision with
// the arithmetic written out in order.
//
// With the construction values (keep-all, max depth 8) every leaf lies in a
// slot of a node at depth 8, holds every triangle that overlaps its
// rectangle, keeps the plane of the first triangle put into it, and is never
// split. Without keep-all, leaves are fitted again as triangles arrive and
// split while they fit badly.
class TerrainQuadtree : public GroundQuery
{
public:
    TerrainQuadtree();
    ~TerrainQuadtree() override;

    TerrainQuadtree(const TerrainQuadtree&) = delete;
    TerrainQuadtree& operator=(const TerrainQuadtree&) = delete;

    // The ground query: the vertical through origin (direction, distance and
    // flags are not used). True, with the point (origin.x, height,
    // origin.z), the triangle's normal and its id as the surface, when a
    // triangle lies under origin, at whatever height; false, out untouched,
    // otherwise.
    bool HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                         int flags) const override;
    // Exact: the height of the first triangle of point's leaf that contains
    // it in x/z, with its normal and id; 0 with normal and id untouched when
    // none does. Approximate: the height of the leaf's plane, with the
    // plane's normal and id (an empty leaf answers about -FLT_MAX).
    virtual float HeightAt(const Vector3f& point, Vector3f& normal, int& id, bool exact) const;

    // Appends the triangles of the mesh, taken three indices at a time and
    // moved by the mesh's world transformation. A triangle of no x/z area is
    // dropped (its vertices stay in the vertex array); so is one that names
    // a vertex the mesh does not have.
    void AddMesh(TriMesh* mesh);
    // Squares the x/z bounds, inserts every triangle and fills every empty
    // slot with an empty leaf. Every 1000 triangles it writes its progress
    // to "physics" at level 3.
    void Build();

    // The first triangle of point's leaf that contains it in x/z decides:
    // out gets its id and normal, the depth n . (v0 - point), hit = depth >
    // 0 and the point; the answer is hit. False, out untouched, when no
    // triangle contains the point.
    bool ContactAt(const Vector3f& point, SurfaceContact& out) const;

    // The leaves found for the last four points that needed a walk, each
    // with the x/z range of the points whose walk down the tree ends in it
    // too: low < x <= high, low < z <= high (the tree's own rule for a point
    // on a centre line). A body's probes that straddle leaf borders take
    // the leaves by turns: the one a point lies in moves to the front.
    struct LeafRange
    {
        struct Leaf
        {
            const QuadtreeLeaf* leaf = nullptr;
            float lowX = 0.0f;
            float highX = 0.0f;
            float lowZ = 0.0f;
            float highZ = 0.0f;
        };
        // The leaves of the last walks, the latest first.
        static constexpr int Kept = 4;
        Leaf leaves[Kept];
        // The serial of the tree the leaves belong to: ranges kept across a
        // Build, or taken to another tree, are dropped.
        std::uint64_t tree = 0;
    };
    // ContactAt for a run of nearby points: the leaf of a recent point is
    // taken again while the point lies in its range, and the ranges are
    // renewed whenever the tree is walked. The same answers as ContactAt.
    bool ContactAt(const Vector3f& point, SurfaceContact& out, LeafRange& near) const;
    // The same answer for a point that only counts when it penetrates: out
    // is filled only when the answer is true. A point clear above every
    // triangle of its leaf is answered without searching them, and in line
    // when the leaf is that of near's latest range.
    bool PenetrationAt(const Vector3f& point, SurfaceContact& out, LeafRange& near) const
    {
        const LeafRange::Leaf& latest = near.leaves[0];
        if (near.tree == serial && latest.leaf && point.x > latest.lowX && point.x <= latest.highX &&
            point.z > latest.lowZ && point.z <= latest.highZ &&
            latest.leaf->normal.Dot(point) - latest.leaf->d > latest.leaf->clearAbove)
            return false;
        return SearchPenetration(point, out, near);
    }
    // This tree's HeightAt for a run of nearby points, the leaf taken from
    // near as for ContactAt.
    float HeightAt(const Vector3f& point, Vector3f& normal, int& id, bool exact, LeafRange& near) const;
    // The leaf under point and its rectangle; low.y = high.y = the leaf
    // plane's height at the rectangle's centre. Null before Build.
    const QuadtreeLeaf* FindLeafBounds(const Vector3f& point, Vector3f& low, Vector3f& high) const;

    // Whether point lies in the triangle in x/z (the border counts).
    bool ContainsXZ(const TerrainTriangle& triangle, const Vector3f& point) const;
    // Whether the triangle overlaps the x/z rectangle (qmin, qmax).
    bool OverlapsRect(const TerrainTriangle& triangle, const Vector3f& qmin, const Vector3f& qmax) const;

    const Array<Vector3f>& GetVertices() const { return vertices; }
    const Array<TerrainTriangle*>& GetTriangles() const { return triangles; }
    int GetTriangleCount() const { return triangleCount; }
    const Vector3f& GetMin() const { return min; }
    const Vector3f& GetMax() const { return max; }
    QuadtreeNode* GetRoot() const { return root; }
    int GetFreeLeafCount() const { return freeLeaves.GetQuantity(); }
    int GetFreeNodeCount() const { return freeNodes.GetQuantity(); }
    int GetFreeLeafCapacity() const { return freeLeaves.GetMaxQuantity(); }
    int GetFreeNodeCapacity() const { return freeNodes.GetMaxQuantity(); }
    int GetLeafBlockCount() const { return leafBlocks.GetQuantity(); }
    int GetNodeBlockCount() const { return nodeBlocks.GetQuantity(); }

    // How the tree is made (set before Build). keep-all: true; leaves are
    // made at max depth (8); leaves at split depth (8) or deeper are never
    // split; threshold (0.05): the size and fit error above which a leaf is
    // split.
    bool keepAll;
    int maxDepth;
    int splitDepth;
    float threshold;

    // Nodes and leaves are made in blocks of this many.
    static constexpr int BlockSize = 1000;

private:
    // Unique among the trees of the run, and renewed by every Build: the
    // key of a thread's leaf range in HeightAndNormal.
    std::uint64_t serial;

    // What ContainsXZ reads of four triangles of a leaf (v0's x and z, the
    // inverse's entries), each quantity in a row of four so that the leaf's
    // scan tests four triangles at once; then what a contact takes of them
    // (v0's y, the normal, the id), and the triangles they stand for. A
    // leaf's last group is filled up with triangles no point lies in (v0 not
    // a number, no triangle).
    struct alignas(16) PackedGroup
    {
        float x0[4];
        float z0[4];
        float inverseXZ[4][4];
        float y0[4];
        float normal[3][4];
        int id[4];
        const TerrainTriangle* triangle[4];
    };

    struct Statistics
    {
        unsigned leaves = 0;
        unsigned references = 0;
        double errorSum = 0.0;
    };

    // The leaf under point, or null (no root yet).
    const QuadtreeLeaf* FindLeaf(const Vector3f& point) const;
    // The same, taken from near when point lies in its range; otherwise
    // the walk, which leaves its leaf and range in near.
    const QuadtreeLeaf* FindLeaf(const Vector3f& point, LeafRange& near) const;
    // PenetrationAt past its test in line.
    bool SearchPenetration(const Vector3f& point, SurfaceContact& out, LeafRange& near) const;
    // FindLeaf for a point outside near's latest range.
    const QuadtreeLeaf* FindOtherLeaf(const Vector3f& point, LeafRange& near) const;
    // The first triangle of the leaf that contains point in x/z, or null.
    const TerrainTriangle* FindTriangle(const QuadtreeLeaf& leaf, const Vector3f& point) const;
    // FindTriangle over a packed leaf: the lane of the triangle in group, or
    // -1 when none contains point.
    int FindPacked(const QuadtreeLeaf& leaf, const Vector3f& point, const PackedGroup*& group) const;
    // What a height or a contact takes of the first triangle of the leaf
    // that contains point in x/z: its normal, its first corner and its id.
    struct Face
    {
        Vector3f normal;
        Vector3f v0;
        int id;
    };
    // That face, from the packed copies of a packed leaf, else from the
    // triangle and its vertex; false when no triangle contains point.
    bool FaceUnder(const QuadtreeLeaf& leaf, const Vector3f& point, Face& face) const;
    // HeightAt's answer from the point's leaf.
    float HeightIn(const QuadtreeLeaf* leaf, const Vector3f& point, Vector3f& normal, int& id,
                   bool exact) const;
    // ContactAt's answer from the point's leaf.
    bool ContactIn(const QuadtreeLeaf* leaf, const Vector3f& point, SurfaceContact& out) const;
    // The leaf's clearAbove from its triangles and plane.
    float Clearance(const QuadtreeLeaf& leaf) const;
    // p.y + ((n . v0) - (n . p)) / n.y
    float HeightOn(const TerrainTriangle& triangle, const Vector3f& point) const;

    void Insert(QuadtreeNode* node, TerrainTriangle* triangle, const Vector3f& nodeMin,
                const Vector3f& nodeMax, int depth, bool refining);
    void Refine(QuadtreeNode* node, const Vector3f& nodeMin, const Vector3f& nodeMax, int depth);
    // Puts a node in the leaf's slot, moves the leaf's triangles into it,
    // refines it and returns the leaf to the pool.
    void Split(QuadtreeNode* node, int slot, const Vector3f& qmin, const Vector3f& qmax, int depth);
    void FitPlane(QuadtreeLeaf& leaf, const Vector3f& qmin, const Vector3f& qmax) const;
    // The signed largest deviation of the leaf's triangles from the plane
    // (normal, d) over the rectangle; sets the leaf's max height.
    float PlaneFitError(QuadtreeLeaf& leaf, const Vector3f& normal, float d, const Vector3f& qmin,
                        const Vector3f& qmax) const;
    void Finalize(QuadtreeNode* node);
    // The packed groups of every leaf below node, added up.
    std::size_t CountGroups(const QuadtreeNode* node) const;
    // Copies the inside test of every leaf's triangles into packed, leaf by
    // leaf, four to a group.
    void Pack(QuadtreeNode* node);
    void CollectStatistics(const QuadtreeNode* node, Statistics& statistics) const;

    QuadtreeNode* AllocNode(const Vector3f& centre, QuadtreeNode* parent);
    QuadtreeLeaf* AllocLeaf(QuadtreeNode* parent);
    void FreeLeaf(QuadtreeLeaf* leaf);

    Array<Vector3f> vertices;
    Array<QuadtreeLeaf*> freeLeaves;
    Array<QuadtreeNode*> freeNodes;
    Array<QuadtreeLeaf*> leafBlocks;
    Array<QuadtreeNode*> nodeBlocks;
    int triangleCount;
    Vector3f max;
    Vector3f min;
    QuadtreeNode* root;
    Array<TerrainTriangle*> triangles;

    std::vector<PackedGroup> packed;
};

} // namespace Fm3
