/*
 * Checks decals that are merged into one shared mesh: when an append is accepted, what an update
 * draws, which decal is dropped above the limit, and what a stream keeps. MakeDecal and MakeMesh
 * build inputs with chosen sizes, and UpdateOnce runs the controller that culls the listed decals
 * and refills the mesh. Appending directly tests the capacity rules alone, while listing decals
 * and updating tests the whole path. The stream test also patches saved bytes at computed offsets,
 * so it depends on the layout of the mesh's own fields.
 */
#include "engine/effects/EffectsTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/effects/decal/Decal.h"
#include "engine/effects/decal/DecalMesh.h"
#include "engine/effects/decal/DecalMeshController.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// An array of `capacity` elements, all `fill`, of which `active` are in use.
template <typename A, typename T>
A* Sized(int capacity, int active, const T& fill)
{
    T* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(capacity)));
    // The unused slots are filled too, not just the active ones. Tests rely on this to see what a
    // slot held before an append, such as the blue left in a mesh colour array.
    for (int i = 0; i < capacity; ++i)
        block[i] = fill;
    A* array = new A(capacity, block, 0);
    // Capacity and quantity are set apart here: a mesh array made with 10 and 0 has room for ten
    // elements but none in use, which is the state an append starts from.
    array->SetQuantity(active);
    return array;
}

// A decal of `count` vertices around `centre`, a triangle per three
// vertices (indices 0, 1, 2, ...), with coordinates and, when asked,
// colours of `colour`.
Pointer<Decal> MakeDecal(const Vector3f& centre, int count, std::uint32_t order, bool keep = false,
                         const ColorRGBA* colour = nullptr)
{
    Pointer<Decal> decal(new Decal);
    Vector3fArray* vertices = Sized<Vector3fArray>(count, count, centre);
    // The x offsets repeat as 0, 0.1, 0.2, so vertex 4 sits at centre + 0.1. A decal spans just
    // 0.2 units and is clearly inside or outside the view.
    for (int i = 0; i < count; ++i)
        vertices->GetData()[i] = centre + Vector3f(0.1f * static_cast<float>(i % 3), 0.0f, 0.0f);
    decal->SetVertices(vertices);
    IntArray* indices = Sized<IntArray>(count, count, 0);
    // Indices count from the decal's own first vertex. The mesh has to raise them on an append,
    // which the tests check.
    for (int i = 0; i < count; ++i)
        indices->GetData()[i] = i;
    decal->SetIndices(indices);
    decal->SetUVs(Sized<Vector2fArray>(count, count, Vector2f(0.5f, 0.25f)));
    if (colour)
        decal->SetColours(Sized<ColorRGBAArray>(count, count, *colour));
    // The bound is worked out from the vertices, so this has to come after they are set.
    decal->UpdateModelBound();
    decal->SetOrder(order);
    decal->SetKeep(keep);
    return decal;
}

// A decal mesh with room for `vertexCapacity` vertices (and as many
// coordinates, normals when asked, colours) and `indexCapacity` indices.
Pointer<DecalMesh> MakeMesh(int vertexCapacity, int indexCapacity, bool withColours, bool withNormals = false)
{
    Pointer<DecalMesh> mesh(new DecalMesh);
    mesh->SetVertices(Sized<Vector3fArray>(vertexCapacity, 0, Vector3f::ZERO));
    mesh->SetIndices(Sized<IntArray>(indexCapacity, 0, 0));
    mesh->SetUVs(Sized<Vector2fArray>(vertexCapacity, 0, Vector2f(0.0f, 0.0f)));
    // The blue fill lets a test with red decals tell a copied colour from an untouched slot.
    if (withColours)
        mesh->SetColours(Sized<ColorRGBAArray>(vertexCapacity, 0, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
    if (withNormals)
        mesh->SetNormals(Sized<Vector3fArray>(vertexCapacity, 0, Vector3f::UNIT_Y));
    return mesh;
}

class DecalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stream test loads a mesh with its decals and their arrays, and each of those types
        // needs its factory registered first.
        EffectsTesting::InstallEffectsFactories();
        Decal::InitializeFactory();
        DecalMesh::InitializeFactory();
        DecalMeshController::InitializeFactory();
        ColorRGBAArray::InitializeFactory();
        IntArray::InitializeFactory();
        Vector3fArray::InitializeFactory();
    }

    // Attaches a controller to the mesh and runs one update with a camera
    // that sees -10 < x, y, z < 10.
    static void UpdateOnce(DecalMesh* mesh, BoxCamera& camera)
    {
        // The controller is called directly, so no scene update or renderer is needed. It is
        // detached again before returning, which lets a mesh be updated more than once without
        // gathering controllers.
        Pointer<DecalMeshController> controller(new DecalMeshController);
        mesh->AttachController(controller);
        controller->UpdateForCamera(&camera);
        mesh->DetachController(controller);
    }

    // The camera box in these tests reaches 10 units, so the origin is well inside and x = 100 is
    // well outside, even with a decal's own width added.
    const Vector3f inView = Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f outOfView = Vector3f(100.0f, 0.0f, 0.0f);
};

TEST_F(DecalTest, AnAppendThatWouldFillTheVerticesIsRefused)
{
    // The sum must stay below the capacity of 100. With 99 held, 99 + 1 = 100 is refused; with 98
    // held, 98 + 1 = 99 is accepted. Both cases therefore end with 99 vertices.
    for (const int held : {99, 98})
    {
        SCOPED_TRACE(held);
        Pointer<DecalMesh> mesh = MakeMesh(100, 1000, false);
        Pointer<Decal> big = MakeDecal(inView, held, 0);
        ASSERT_TRUE(mesh->AppendDecal(big));
        Pointer<Decal> one = MakeDecal(inView, 1, 0);
        // The decal's one index names its vertex 0. Appended behind 98 vertices it must read 0 +
        // 98 = 98, and it lands in slot 98.
        one->GetIndices()->GetData()[0] = 0;
        EXPECT_EQ(mesh->AppendDecal(one), held == 98);
        EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 99);
        if (held == 98)
        {
            // The appended decal's index is raised by the vertices before it.
            EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 99);
            EXPECT_EQ(mesh->GetIndices()->GetData()[98], 98);
            EXPECT_EQ(mesh->GetUVs()->GetQuantity(), 99);
        }
    }
    // The same holds for the indices.
    Pointer<DecalMesh> mesh = MakeMesh(100, 6, false);
    // The vertices have ample room here, so the indices decide: 3 of 6 fits, but 3 + 3 = 6 would
    // reach the capacity and is refused.
    EXPECT_TRUE(mesh->AppendDecal(MakeDecal(inView, 3, 0)));
    EXPECT_FALSE(mesh->AppendDecal(MakeDecal(inView, 3, 0)));
    EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 3);
}

TEST_F(DecalTest, ADecalWhoseArraysDisagreeIsSkipped)
{
    struct Case
    {
        const char* name;
        int meshUvCapacity;
        int meshColourCapacity;
        int decalUvs;
        int decalColours;
    };
    // Five vertices into a mesh whose vertex and index arrays hold 10.
    const Case cases[] = {
        {"mesh coordinates too short", 4, 10, 5, 5},
        {"mesh colours too short", 10, 4, 5, 5},
        {"decal coordinates too short", 10, 10, 4, 5},
        {"decal colours too short", 10, 10, 5, 4},
    };
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pointer<DecalMesh> mesh = MakeMesh(10, 10, true);
        // These replace the arrays from MakeMesh. The five vertices and indices would fit into 10,
        // so a refusal can come only from the one array of length 4 in each case.
        mesh->SetUVs(Sized<Vector2fArray>(c.meshUvCapacity, 0, Vector2f(0.0f, 0.0f)));
        mesh->SetColours(Sized<ColorRGBAArray>(c.meshColourCapacity, 0, red));
        Pointer<Decal> decal = MakeDecal(inView, 5, 0, false, &red);
        decal->SetUVs(Sized<Vector2fArray>(c.decalUvs, c.decalUvs, Vector2f(0.0f, 0.0f)));
        decal->SetColours(Sized<ColorRGBAArray>(c.decalColours, c.decalColours, red));
        EXPECT_FALSE(mesh->AppendDecal(decal));
        // A refused append must leave the mesh as it was. Vertices or indices copied before the
        // failed check would show up here as a quantity above 0.
        EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 0);
        EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 0);
    }
}

TEST_F(DecalTest, ADecalWithoutColoursLeavesTheMeshColoursButGrowsTheirCount)
{
    Pointer<DecalMesh> mesh = MakeMesh(10, 10, true, true);
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(mesh->AppendDecal(MakeDecal(inView, 3, 0, false, &red)));
    ASSERT_TRUE(mesh->AppendDecal(MakeDecal(inView, 3, 0)));
    // Slots 0 to 2 come from the red decal and 3 to 5 belong to the one without colours. The count
    // still has to reach 6 to match the vertices, and slot 3 shows the blue it was filled with.
    ASSERT_EQ(mesh->GetColours()->GetQuantity(), 6);
    EXPECT_EQ(mesh->GetColours()->GetData()[2].r, 1.0f);
    EXPECT_EQ(mesh->GetColours()->GetData()[3].b, 1.0f); // as it was
    EXPECT_EQ(mesh->GetColours()->GetData()[3].r, 0.0f);
    // Normals: the decal has none, the mesh keeps its own and counts them.
    EXPECT_EQ(mesh->GetNormals()->GetQuantity(), 6);
    EXPECT_EQ(mesh->GetNormals()->GetData()[4], Vector3f::UNIT_Y);
}

TEST_F(DecalTest, AnUpdateMergesTheDecalsInView)
{
    BoxCamera camera(10.0f);
    Pointer<DecalMesh> mesh = MakeMesh(100, 100, false);
    // The limit is above the three listed decals, so nothing is removed and culling alone decides
    // what is merged.
    mesh->SetMaxDecals(10);
    mesh->AppendToList(MakeDecal(Vector3f(-2.0f, 0.0f, 0.0f), 3, 0));
    mesh->AppendToList(MakeDecal(outOfView, 3, 1));
    mesh->AppendToList(MakeDecal(Vector3f(2.0f, 0.0f, 0.0f), 3, 2));
    // Some planes were set aside by a test before: the update leaves them.
    camera.SetActivePlanes(0x3Fu);
    UpdateOnce(mesh, camera);
    EXPECT_EQ(camera.GetActivePlanes(), 0x3Fu);
    // Two visible decals of three vertices give 6. The culled decal between them must not shift
    // the indices: the third decal's first index is 0 + 3 = 3, not 6.
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 6);
    ASSERT_EQ(mesh->GetIndices()->GetQuantity(), 6);
    EXPECT_EQ(mesh->GetIndices()->GetData()[3], 3);
    EXPECT_FALSE(mesh->GetDecal(0)->IsCulled());
    EXPECT_TRUE(mesh->GetDecal(1)->IsCulled());
    EXPECT_FALSE(mesh->GetDecal(2)->IsCulled());
    // The bound holds both visible decals and not the culled one.
    const BoundingVolume* bound = mesh->GetModelBound();
    // The bound lies wholly on the negative side of x = 50, which it could not do if it included
    // the decal at 100. The planes at x = 1 and x = -1 both cut it, since the visible decals sit
    // at -2 and 2.
    EXPECT_EQ(bound->WhichSide(Plane3f(Vector3f::UNIT_X, 50.0f)), -1);
    EXPECT_EQ(bound->WhichSide(Plane3f(Vector3f::UNIT_X, 1.0f)), 0);
    EXPECT_EQ(bound->WhichSide(Plane3f(Vector3f::UNIT_X, -1.0f)), 0);

    // A second update starts over: no decal in view, nothing drawn, the bound
    // as it was.
    Pointer<DecalMesh> empty = MakeMesh(100, 100, false);
    empty->AppendToList(MakeDecal(outOfView, 3, 0));
    // Copying a known bound first gives the mesh something recognisable to keep. If the update
    // shrank it to a point at the origin, the plane x = 1 below would return -1 instead of 0.
    empty->GetModelBound()->CopyFrom(bound);
    UpdateOnce(empty, camera);
    EXPECT_EQ(empty->GetVertices()->GetQuantity(), 0);
    EXPECT_EQ(empty->GetIndices()->GetQuantity(), 0);
    EXPECT_EQ(empty->GetModelBound()->WhichSide(Plane3f(Vector3f::UNIT_X, 1.0f)), 0);
}

TEST_F(DecalTest, OneUpdateRemovesTheSmallestOrderOutOfView)
{
    struct Case
    {
        const char* name;
        // Per decal: in view, keep, order.
        std::vector<std::tuple<bool, bool, std::uint32_t>> decals;
        std::uint32_t maxDecals;
        // The index refers to the order in which decals are listed. A decal can be chosen when the
        // list is longer than maxDecals and the decal is out of view, not marked as kept and has
        // the smallest order among such decals.
        int removed; // index into decals, -1 for none
    };
    // In the first case the visible decal has the smallest order, 0, but is passed over, and of 7
    // and 5 the 5 goes. Equal orders remove the earlier entry. Three decals with a limit of 3 are
    // not over it. With a limit of 0 a single update still removes just one, leaving two.
    const Case cases[] = {
        {"smaller order out of view", {{true, false, 0}, {false, false, 7}, {false, false, 5}}, 2, 2},
        {"first of equal orders", {{false, false, 5}, {false, false, 5}, {true, false, 0}}, 2, 0},
        {"kept decal not chosen", {{true, false, 0}, {false, true, 1}, {false, false, 5}}, 2, 2},
        {"all in view", {{true, false, 3}, {true, false, 1}, {true, false, 2}}, 2, -1},
        {"largest order never", {{true, false, 0}, {false, false, 0xFFFFFFFFu}, {true, false, 1}}, 2, -1},
        {"within the limit", {{false, false, 1}, {false, false, 2}, {false, false, 3}}, 3, -1},
        {"one per update", {{false, false, 3}, {false, false, 1}, {false, false, 2}}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCamera camera(10.0f);
        Pointer<DecalMesh> mesh = MakeMesh(100, 100, false);
        mesh->SetMaxDecals(c.maxDecals);
        // These plain pointers hold no reference, so the entry of a removed decal may outlive its
        // object. They are used for comparing addresses and are not followed.
        std::vector<Decal*> made;
        for (const auto& [visible, keep, order] : c.decals)
        {
            Pointer<Decal> decal = MakeDecal(visible ? inView : outOfView, 3, order, keep);
            made.push_back(decal);
            mesh->AppendToList(decal);
        }
        UpdateOnce(mesh, camera);
        const int expected = static_cast<int>(made.size()) - (c.removed >= 0 ? 1 : 0);
        ASSERT_EQ(mesh->GetDecalCount(), expected);
        // One index walks the mesh's list and the other the original list, skipping the removed
        // entry. With entry 0 removed, slots 0 and 1 must hold entries 1 and 2, so removal keeps
        // the order.
        int at = 0;
        for (int i = 0; i < static_cast<int>(made.size()); ++i)
        {
            if (i == c.removed)
                continue;
            EXPECT_EQ(mesh->GetDecal(at++), made[static_cast<std::size_t>(i)]);
        }
    }
}

TEST_F(DecalTest, StreamsCarryTheDecalsInOrder)
{
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    // The two decals differ in order, keep and colours, so a value read from the wrong decal or a
    // flag left at its default shows up after the load.
    Pointer<Decal> first = MakeDecal(Vector3f(1.0f, 0.0f, 0.0f), 3, 0xFFFFFFFFu, true, &red);
    first->SetName("first");
    Pointer<Decal> second = MakeDecal(Vector3f(2.0f, 0.0f, 0.0f), 3, 4);
    second->SetName("second");

    const std::string decalRecord = RecordOf(first);
    ASSERT_FALSE(decalRecord.empty());
    // The Geometry part of an equal bare geometry, then 13 bytes.
    EXPECT_EQ(first->GetStreamSize(StreamFormatVersion::Current()),
              static_cast<int>(decalRecord.size()));

    Pointer<DecalMesh> mesh = MakeMesh(20, 20, true);
    mesh->SetMaxDecals(9);
    mesh->AppendToList(first);
    mesh->AppendToList(second);
    const std::string meshRecord = RecordOf(mesh);
    ASSERT_FALSE(meshRecord.empty());
    Pointer<DecalMesh> none = MakeMesh(20, 20, true);
    // Two decals add eight bytes to the 21 of an empty list.
    EXPECT_EQ(mesh->GetStreamSize(StreamFormatVersion::Current()) -
                  none->GetStreamSize(StreamFormatVersion::Current()),
              8);
    // The reserved fields sit after the two counts: patch them in the stream.
    std::string bytes = SaveRoots({mesh.Get()});
    const std::size_t at = bytes.find(meshRecord);
    ASSERT_NE(at, std::string::npos);
    // The mesh's own fields are the last 29 bytes of its record: 21 for an empty list plus two
    // links of 4 bytes. Counted from here, the limit is at 0, the decal count at 4, the reserved
    // integer at 8 and the reserved byte at 12. A new field would move these offsets.
    const std::size_t own = at + meshRecord.size() - (21 + 8);
    EXPECT_EQ(ReadAt<std::uint32_t>(bytes, own), 9u);
    EXPECT_EQ(ReadAt<std::uint32_t>(bytes, own + 4), 2u);
    WriteAt<std::int32_t>(bytes, own + 8, -77);
    WriteAt<std::uint8_t>(bytes, own + 12, 5);

    std::vector<Pointer<Object>> roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(DecalMesh::ClassType()));
    auto* loaded = static_cast<DecalMesh*>(roots[0].Get());
    EXPECT_EQ(loaded->GetMaxDecals(), 9u);
    EXPECT_EQ(loaded->GetReservedInt(), -77);
    EXPECT_EQ(loaded->GetReservedByte(), 5);
    ASSERT_EQ(loaded->GetDecalCount(), 2);
    EXPECT_EQ(loaded->GetDecal(0)->GetName(), String("first"));
    EXPECT_EQ(loaded->GetDecal(1)->GetName(), String("second"));
    EXPECT_EQ(loaded->GetDecal(0)->GetOrder(), 0xFFFFFFFFu);
    EXPECT_TRUE(loaded->GetDecal(0)->GetKeep());
    ASSERT_NE(loaded->GetDecal(0)->GetColours(), nullptr);
    EXPECT_EQ(loaded->GetDecal(0)->GetColours()->GetData()[2].r, 1.0f);
    EXPECT_EQ(loaded->GetDecal(1)->GetColours(), nullptr);
    ASSERT_NE(loaded->GetDecal(1)->GetUVs(), nullptr);
    EXPECT_EQ(loaded->GetDecal(1)->GetUVs()->GetQuantity(), 3);
    EXPECT_NE(loaded->GetColours(), nullptr);
    // The mesh was saved with no coordinates in use, yet the loaded array still has room for 20,
    // so the capacity is stored as well as the quantity.
    EXPECT_EQ(loaded->GetUVs()->GetMaxQuantity(), 20);
    // Saved again, its own fields are the same.
    const std::string again = RecordOf(loaded);
    // Equal sizes make the tail comparison meaningful. It is made against the patched bytes, so
    // the values -77 and 5 have to be written back too.
    ASSERT_EQ(again.size(), meshRecord.size());
    EXPECT_EQ(again.substr(again.size() - 29), bytes.substr(own, 29));

    // A decal count beyond the stream's bytes fails the load.
    WriteAt<std::int32_t>(bytes, own + 4, 0x10000000);
    // The count now claims 268,435,456 decals while two links follow. The whole load must fail
    // with no roots, not return a mesh with a shortened list.
    EXPECT_TRUE(LoadRoots(bytes).empty());
}

} // namespace
