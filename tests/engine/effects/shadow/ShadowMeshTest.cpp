/*
 * Tests the shadow mesh, which flattens a group of source meshes onto the ground, and the
 * controller that recomputes its vertices on each update. The fixture builds sources, a light, a
 * reference node and a scripted ground, then creates the shadow from them. An update that casts
 * first asks the ground along the light's ray through the reference, then samples heights on a 4
 * by 4 grid around the shadow, and takes each vertex's height from that grid plus a small offset.
 * The scripted ground records every query, so the tests can check the rays and their number as
 * well as the vertices.
 */
#include "engine/effects/EffectsTestSupport.h"
#include "engine/foundation/LineCapture.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/effects/shadow/ShadowMesh.h"
#include "engine/effects/shadow/ShadowMeshController.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/StencilBufferState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

// Ground under any point as the function says; calls listed as asked.
class TestGround : public GroundQuery
{
public:
    // One recorded query. The last two fields are what the caller had put into the hit record
    // before the call, not results.
    struct Call
    {
        Vector3f origin;
        Vector3f direction;
        float maxDistance;
        int flags;
        float parameter;
        int surface;
    };

    // Height of the ground at (x, z); false from `found` means no ground.
    std::function<float(float, float)> height = [](float, float) { return 0.0f; };
    // Receives the zero-based number of the query, so a test can make chosen queries miss: in a
    // first update 0 is the light's ray and 1 to 16 are the grid.
    std::function<bool(int call)> found = [](int) { return true; };
    Vector3f normal = Vector3f(0.0f, 1.0f, 0.0f);
    // Mutable because the query method it is filled from is const.
    mutable std::vector<Call> calls;

    // Records the query first and decides afterwards, so a miss is counted too. On a miss the hit
    // record is left untouched and the height function is not called.
    bool HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                         int flags) const override
    {
        const int index = static_cast<int>(calls.size());
        calls.push_back({origin, direction, maxDistance, flags, out.parameter, out.surface});
        if (!found(index))
            return false;
        // The hit lies straight below or above the origin whatever the direction is, so even a
        // slanted ray gets the height at its origin's x and z.
        out.point = Vector3f(origin.x, height(origin.x, origin.z), origin.z);
        out.normal = normal;
        return true;
    }
};

// Builds a triangle mesh from plain lists, with three entries of triples for each triangle. The
// indices are not checked against the number of points.
Pointer<TriMesh> MakeSource(const char* name, const std::vector<Vector3f>& points, const std::vector<int>& triples)
{
    // The block goes to the array constructed below, and nothing in this helper frees it.
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        block[i] = points[i];
    auto* vertices = new Vector3fArray(static_cast<int>(points.size()), block, 0);
    auto* indexBlock = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * triples.size()));
    for (std::size_t i = 0; i < triples.size(); ++i)
        indexBlock[i] = triples[i];
    Pointer<TriMesh> mesh(new TriMesh(vertices, new IntArray(static_cast<int>(triples.size()), indexBlock, 0), false,
                                      false));
    mesh->SetName(String(name));
    return mesh;
}

// A unit square in x/z at height 1 around the origin.
Pointer<TriMesh> Square(const char* name = "body")
{
    // Corners 0 to 3 go around the square, and the two triangles share the diagonal from 0 to 2.
    return MakeSource(name,
                      {Vector3f(-0.5f, 1.0f, -0.5f), Vector3f(0.5f, 1.0f, -0.5f), Vector3f(0.5f, 1.0f, 0.5f),
                       Vector3f(-0.5f, 1.0f, 0.5f)},
                      {0, 1, 2, 0, 2, 3});
}

Pointer<Light> PointLight(const Vector3f& at)
{
    Pointer<Light> light(new Light(Light::Point));
    light->SetLocation(at);
    // The world transform is written directly because no scene update runs in most of these tests
    // to derive it.
    light->world.SetTranslate(at);
    return light;
}

// A complete scene for one shadow. Tests change the sources, light, reference or ground after
// construction, and the next update has to pick the changes up.
struct Fixture
{
    explicit Fixture(std::vector<Pointer<TriMesh>> meshes, Pointer<Light> castingLight = PointLight(Vector3f(0, 10, 0)))
        : sources(std::move(meshes)), light(castingLight), reference(new Node)
    {
        EffectsTesting::InstallEffectsFactories();
        // The reference sits at height 1, level with the square, and 9 below the default light.
        reference->world.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
        Array<Geometry*> list(1, 1);
        for (const auto& m : sources)
            list.Append(m.Get());
        // The shadow gets the ground's address and the flags 7, which the ground later sees again
        // in its recorded queries.
        shadow = ShadowMesh::Create(list, light, &ground, 7, reference);
    }

    ShadowMeshController& Controller() const { return *static_cast<ShadowMeshController*>(shadow->GetController(0)); }
    const Vector3f* Vertices() const { return shadow->GetVertices()->GetData(); }
    // Tests that update more than once pass a later time on each call.
    bool Update(double t = 1.0) const { return Controller().Update(t); }

    std::vector<Pointer<TriMesh>> sources;
    Pointer<Light> light;
    Pointer<Node> reference;
    // Declared before the shadow, so it is destroyed after it and the address handed over in the
    // constructor stays valid that long.
    TestGround ground;
    Pointer<ShadowMesh> shadow;
};

TEST(ShadowMeshTest, CreateConcatenatesTheGroupWithZeroVerticesAndNamesItsArrays)
{
    // Four and three vertices make seven. The second mesh's indices 0, 2, 1 have to be raised by
    // the four vertices before it, giving 4, 6, 5.
    Fixture f({Square("dressShape"), MakeSource("faceShape", {Vector3f(0, 2, 0), Vector3f(1, 2, 0), Vector3f(0, 2, 1)},
                                                {0, 2, 1})});
    ASSERT_TRUE(f.shadow);
    ASSERT_EQ(f.shadow->GetVertices()->GetQuantity(), 7);
    // Creation reserves the vertices but casts nothing; they stay zero until the first update.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f.Vertices()[i], Vector3f::ZERO) << i;
    const std::vector<int> expected = {0, 1, 2, 0, 2, 3, 4, 6, 5};
    ASSERT_EQ(f.shadow->GetIndices()->GetQuantity(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.shadow->GetIndices()->GetData()[i], expected[static_cast<std::size_t>(i)]);
    // Both arrays take their names from the first mesh of the group.
    EXPECT_EQ(f.shadow->GetVertices()->GetName(), String("dressShape_shadowmesh_vertices"));
    EXPECT_EQ(f.shadow->GetIndices()->GetName(), String("dressShape_shadowmesh_indices"));
    EXPECT_EQ(f.shadow->GetNormals(), nullptr);
    EXPECT_TRUE(f.shadow->worldIsCurrent);
    EXPECT_EQ(f.shadow->GetReferenceNode(), f.reference.Get());
    EXPECT_EQ(f.shadow->GetQueryFlags(), 7);
    ASSERT_EQ(f.shadow->GetControllerCount(), 1);
    EXPECT_TRUE(f.Controller().IsActive());
    EXPECT_FLOAT_EQ(f.Controller().GetHeightOffset(), 0.05f);
    EXPECT_EQ(f.Controller().GetSourceMeshes().GetQuantity(), 2);

    // The world stays the identity under a moved parent.
    Pointer<Node> parent(new Node);
    // A parent away from the origin would shift an ordinary child. The shadow's vertices are
    // already in world space, so such a shift would displace it from the ground.
    parent->local.SetTranslate(Vector3f(5, 5, 5));
    parent->AttachChild(f.shadow);
    parent->UpdateTransformsAndBounds(0.0, true);
    EXPECT_TRUE(f.shadow->world.IsIdentity());

    Array<Geometry*> none(1, 1);
    // An empty group yields a null pointer, not a shadow without vertices.
    EXPECT_FALSE(ShadowMesh::Create(none, f.light, &f.ground, -1, Pointer<Spatial>()));
    // Without a node the first mesh is the reference.
    Array<Geometry*> one(1, 1);
    one.Append(f.sources[0].Get());
    EXPECT_EQ(ShadowMesh::Create(one, f.light, &f.ground, -1, Pointer<Spatial>())->GetReferenceGeometry(),
              f.sources[0].Get());
}

TEST(ShadowMeshTest, TheStencilStateCoversEachPixelOnce)
{
    Fixture f({Square()});
    // The cast relies on the state being stored under its own kind; the null check comes before
    // the first use.
    auto* stencil = static_cast<StencilBufferState*>(f.shadow->GetGlobalState(GlobalState::StencilBuffer));
    ASSERT_NE(stencil, nullptr);
    EXPECT_TRUE(stencil->enabled);
    EXPECT_TRUE(stencil->writable);
    EXPECT_EQ(stencil->compare, 2);
    EXPECT_EQ(stencil->reference, 0);
    EXPECT_EQ(stencil->mask, 15u);
    EXPECT_EQ(stencil->onStencilFail, 0);
    EXPECT_EQ(stencil->onDepthFail, 0);
    // The depth-pass operation is the one that differs from 0, so a fragment that fails either
    // test is handled differently from one that is drawn.
    EXPECT_EQ(stencil->onDepthPass, 3);
}

TEST(ShadowMeshTest, NamingTheMeshNamesItsFirstController)
{
    Fixture f({Square()});
    f.shadow->SetName(String("shadowMesh_0"));
    EXPECT_EQ(f.shadow->GetName(), String("shadowMesh_0"));
    EXPECT_EQ(f.Controller().GetName(), String("shadowMesh_0_controller"));

    // A mesh with no controllers must accept a name too, without reaching for a first controller.
    Pointer<ShadowMesh> bare(new ShadowMesh);
    bare->SetName(String("alone"));
    EXPECT_EQ(bare->GetName(), String("alone"));
}

TEST(ShadowMeshTest, APointLightAboveCastsStraightDownOntoTheGround)
{
    Fixture f({Square()});
    f.ground.height = [](float, float) { return 0.25f; };
    ASSERT_TRUE(f.Update());
    // One query along the light's ray and 4 * 4 for the grid.
    ASSERT_EQ(f.ground.calls.size(), 17u);
    const TestGround::Call& first = f.ground.calls[0];
    EXPECT_EQ(first.origin, Vector3f(0, 1, 0));
    // From the light at height 10 to the reference at height 1, with its full length: the
    // direction is not normalized.
    EXPECT_EQ(first.direction, Vector3f(0, -9, 0));
    EXPECT_EQ(first.maxDistance, 50.0f);
    EXPECT_EQ(first.flags, 7);
    EXPECT_FLOAT_EQ(first.parameter, 1.1f);
    EXPECT_EQ(first.surface, 0);
    // The grid: from 50 above the reference, straight down, 150 far.
    const TestGround::Call& corner = f.ground.calls[16];
    EXPECT_EQ(corner.origin, Vector3f(0.5f, 51.0f, 0.5f));
    EXPECT_EQ(corner.direction, Vector3f(0, -1, 0));
    EXPECT_EQ(corner.maxDistance, 150.0f);
    EXPECT_EQ(f.ground.calls[1].origin, Vector3f(-0.5f, 51.0f, -0.5f));
    // The second sample moves along z by a third of the box's width of 1, so z runs fastest and
    // sample (gx, gz) is stored at gx * 4 + gz.
    EXPECT_EQ(f.ground.calls[2].origin.z, -0.5f + 1.0f / 3.0f);

    // Ground at 0.25 plus the offset 0.05 gives 0.3. The x and z values do not spread although the
    // light is a point, because all vertices are cast along the one direction through the
    // reference.
    const Vector3f expected[4] = {Vector3f(-0.5f, 0.3f, -0.5f), Vector3f(0.5f, 0.3f, -0.5f),
                                  Vector3f(0.5f, 0.3f, 0.5f), Vector3f(-0.5f, 0.3f, 0.5f)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(f.Vertices()[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(f.Vertices()[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(f.Vertices()[i].z, expected[i].z) << i;
    }
    // The bound follows the new vertices.
    ASSERT_NE(f.shadow->GetModelBound(), nullptr);
}

TEST(ShadowMeshTest, UpdatesThatCastNothingLeaveTheVertices)
{
    // The logged flag says whether the skipped update has to report itself; the other cases are
    // passed over silently.
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> set;
        bool logged;
    };
    const Case cases[] = {
        {"ambient light", [](Fixture& f) { f.light->SetLightType(Light::Ambient); }, false},
        {"no ground under the reference", [](Fixture& f) { f.ground.found = [](int) { return false; }; }, true},
        {"infinite normal",
         [](Fixture& f) { f.ground.normal = Vector3f(0.0f, std::numeric_limits<float>::infinity(), 0.0f); }, false},
    };
    for (const Case& c : cases)
    {
        Fixture f({Square()});
        f.shadow->SetName(String("shadowMesh_0"));
        // A good update first, so there are real vertices that a failed one could spoil.
        ASSERT_TRUE(f.Update(1.0));
        // A copy, because the shadow's own array is what the second update would write to.
        std::vector<Vector3f> before(f.Vertices(), f.Vertices() + 4);
        c.set(f);
        // Gives the log line coordinates that are easy to recognise, and makes the scene differ
        // from that of the first update.
        f.reference->world.SetTranslate(Vector3f(3.0f, 2.0f, 1.0f));
        // Created after the first update, so it holds lines from the second one alone.
        LineCapture log;
        // An active controller returns true even when it casts nothing, so the result does not
        // tell whether the vertices changed.
        EXPECT_TRUE(f.Update(2.0)) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.Vertices()[i], before[static_cast<std::size_t>(i)]) << c.name << " " << i;
        EXPECT_EQ(log.Contains("shadowMesh_0: no ground collision"), c.logged) << c.name;
        EXPECT_EQ(log.Contains("  ref 3.000000 2.000000 1.000000"), c.logged) << c.name;
    }
}

TEST(ShadowMeshTest, AnInactiveControllerOrAnEmptySourceListDoesNothing)
{
    Fixture f({Square()});
    f.Controller().SetActive(false);
    // The activity check comes before any query, hence the empty call list.
    EXPECT_FALSE(f.Update());
    EXPECT_TRUE(f.ground.calls.empty());

    Pointer<ShadowMesh> empty(new ShadowMesh);
    auto* controller = new ShadowMeshController;
    // Needed to get past the check that returned false above. This controller has no light, ground
    // or sources, and its update must return without using them.
    controller->SetActive(true);
    empty->AttachController(controller);
    EXPECT_TRUE(controller->Update(1.0));
}

// The ground stays as it is: a grid that lies where the last one did keeps
// its heights without asking again; one that moved, or lies at another
// height, is sampled anew.
TEST(ShadowMeshTest, AGridWhereTheLastOneLayKeepsItsHeights)
{
    Fixture f({Square()});
    // A slope, so that a grid taken at another place has other heights. Its first sample, at
    // (-0.5, -0.5), is -0.25 - 0.125 = -0.375.
    f.ground.height = [](float x, float z) { return 0.5f * x + 0.25f * z; };
    ASSERT_TRUE(f.Update(1.0));
    ASSERT_EQ(f.ground.calls.size(), 17u); // the light's, then the grid's 16
    // Copied because the controller reuses its grid storage on later updates.
    const std::vector<float> heights(f.Controller().GetGridHeights(), f.Controller().GetGridHeights() + 16);
    const std::vector<Vector3f> vertices(f.Vertices(), f.Vertices() + 4);

    ASSERT_TRUE(f.Update(2.0));
    EXPECT_EQ(f.ground.calls.size(), 18u); // the light's alone
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.Vertices()[i], vertices[static_cast<std::size_t>(i)]) << i;

    // The first move shifts source and reference together and so shifts the grid. The second
    // leaves x and z alone and raises the reference by 0.5, which changes the height that the
    // samples start from.
    const struct
    {
        const char* what;
        Vector3f source;
        Vector3f reference;
    } moves[] = {
        {"the skier moved aside", Vector3f(0.25f, 0.0f, 0.0f), Vector3f(0.25f, 1.0f, 0.0f)},
        {"the reference rose", Vector3f(0.25f, 0.0f, 0.0f), Vector3f(0.25f, 1.5f, 0.0f)},
    };
    double time = 2.0;
    for (const auto& m : moves)
    {
        const std::size_t before = f.ground.calls.size();
        f.sources[0]->world.SetTranslate(m.source);
        f.reference->world.SetTranslate(m.reference);
        time += 1.0;
        ASSERT_TRUE(f.Update(time)) << m.what;
        // The light's query and all 16 samples again: the grid is either kept whole or sampled
        // whole.
        EXPECT_EQ(f.ground.calls.size(), before + 17) << m.what;
    }
    EXPECT_NE(f.Controller().GetGridHeights()[0], heights[0]);
}

// Heights that differ at every grid sample: the vertex at the box's largest
// x and smallest z takes the last column's first sample alone.
TEST(ShadowMeshTest, AVertexOnTheLargestXUsesTheLastColumn)
{
    Fixture f({Square()});
    // Squaring x makes the slope change from column to column. At (0.5, -0.5) the height is 0.75 -
    // 3.5 + 1 = -1.75, so vertex 1 belongs at about -1.70.
    f.ground.height = [](float x, float z) { return x * x * 3.0f + z * 7.0f + 1.0f; };
    ASSERT_TRUE(f.Update());
    const float* h = f.Controller().GetGridHeights();
    // Vertex 1 lies at (0.5, -0.5): gx 3, gz 0; vertex 2 at (0.5, 0.5): gx 3, gz 3.
    EXPECT_EQ(f.Vertices()[1].y, h[3 * 4 + 0] + 0.05f);
    EXPECT_EQ(f.Vertices()[2].y, h[3 * 4 + 3] + 0.05f);
    EXPECT_EQ(f.Vertices()[0].y, h[0] + 0.05f);
    // If these two columns were equal, the check on vertex 1 could not tell the last column from
    // the one before it.
    EXPECT_NE(h[3 * 4 + 0], h[2 * 4 + 0]);
}

TEST(ShadowMeshTest, AGridSampleWithoutGroundRepeatsThePreviousHeight)
{
    Fixture f({Square()});
    int grid = 0;
    // Counts successful queries only, since a miss returns before the height is asked for. The
    // light's ray takes 0, call 2 gets 1, calls 3 to 5 get 2 to 4, and call 7 gets 5.
    f.ground.height = [&grid](float, float) { return static_cast<float>(grid++); };
    // Call 0 is the light's; the grid's first sample (call 1) and its sixth
    // (call 6) find nothing.
    f.ground.found = [](int call) { return call != 1 && call != 6; };
    // A height that neither the counter nor the square at height 1 produces, so the fallback for
    // the first sample can be recognised.
    f.reference->world.SetTranslate(Vector3f(0.0f, 1.5f, 0.0f));
    ASSERT_TRUE(f.Update());
    const float* h = f.Controller().GetGridHeights();
    EXPECT_EQ(h[0], 1.5f); // the reference's height
    EXPECT_EQ(h[1], 1.0f);
    EXPECT_EQ(h[4], 4.0f);
    // Sample 5 is call 6, one of the misses, and repeats its neighbour's 4. Sample 6 is call 7 and
    // carries on with 5.
    EXPECT_EQ(h[5], h[4]);
    EXPECT_EQ(h[6], 5.0f);
}

TEST(ShadowMeshTest, VerticesSharingOneXUseFractionZeroOnThatAxis)
{
    // The box has no width in x, so dividing by it would give 0 / 0. The fraction has to become 0
    // and pick the first column, where the samples run from z = -1 to z = 1.
    Fixture f({MakeSource("line", {Vector3f(0, 1, -1), Vector3f(0, 1, 0), Vector3f(0, 1, 1)}, {0, 1, 2})});
    f.ground.height = [](float x, float z) { return 2.0f * z + x; };
    ASSERT_TRUE(f.Update());
    const float* h = f.Controller().GetGridHeights();
    EXPECT_EQ(f.Vertices()[0].y, h[0] + 0.05f);
    EXPECT_EQ(f.Vertices()[2].y, h[3] + 0.05f);
    // Covers the middle vertex as well, since a NaN from a zero width would spread into any
    // height.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(f.Vertices()[i].y)) << i;
}

TEST(ShadowMeshTest, ASourceAtScaleTwoCastsAShadowTwiceAsLargeOnBothPaths)
{
    for (bool sse : {false, true})
    {
        Pointer<Light> sun(new Light(Light::Directional));
        // Its first column, the direction, points down.
        sun->world.SetRotate(Matrix3f(0, 1, 0, -1, 0, 0, 0, 0, 1));
        // Both shadows share the light and have flat ground at height 0, so the scale is the one
        // difference between them.
        Fixture small({Square()}, sun);
        Fixture large({Square()}, sun);
        // Set after creation: the controller reads the source's world transform at the update, not
        // when the shadow is made.
        large.sources[0]->world.SetUniformScale(2.0f);
        small.Controller().SetUseSse(sse);
        large.Controller().SetUseSse(sse);
        ASSERT_TRUE(small.Update());
        ASSERT_TRUE(large.Update());
        for (int i = 0; i < 4; ++i)
        {
            // Doubling a float is exact, so the comparison can demand equality.
            EXPECT_EQ(large.Vertices()[i].x, 2.0f * small.Vertices()[i].x) << sse << i;
            EXPECT_EQ(large.Vertices()[i].z, 2.0f * small.Vertices()[i].z) << sse << i;
        }
    }
}

// A tilted light over tilted ground, sources turned, moved and scaled
// unevenly: the two paths write the same bytes.
TEST(ShadowMeshTest, ThePlainAndSsePathsGiveTheSameBytes)
{
    std::vector<Vector3f> points;
    std::vector<int> triples;
    for (int i = 0; i < 300; ++i)
    {
        const float a = 0.37f * static_cast<float>(i);
        // Irregular positions, so rounding differences between the two paths have many chances to
        // show.
        points.emplace_back(std::cos(a) * (0.3f + 0.001f * i), 0.5f + 0.004f * i, std::sin(1.3f * a) * 0.7f);
        // From the third point on, each point forms a triangle with the two before it: 300 points
        // give 298 triangles.
        if (i >= 2)
        {
            triples.push_back(i - 2);
            triples.push_back(i - 1);
            triples.push_back(i);
        }
    }
    // Builds the same scene on every call except for the light type and the path, with nothing
    // random in it, so a difference in the result must come from the path.
    const auto make = [&](bool sse, int lightType) {
        Pointer<Light> light(new Light(lightType));
        Vector3f axis(1.0f, 2.0f, 3.0f);
        axis.Normalize();
        light->world.SetRotate(Matrix3f(axis, 2.0f));
        light->world.SetTranslate(Vector3f(4.0f, 12.0f, -3.0f));
        // Held by pointer because the shadow keeps the address of the fixture's ground; a fixture
        // that was moved would leave it pointing at the old place.
        auto f = std::make_unique<Fixture>(
            std::vector<Pointer<TriMesh>>{MakeSource("a", points, triples), MakeSource("b", points, triples),
                                          MakeSource("c", points, triples)},
            light);
        f->sources[0]->world.SetRotate(Matrix3f(Vector3f(0.2f, 1.0f, 0.1f), 0.7f));
        f->sources[0]->world.SetTranslate(Vector3f(1.5f, 0.25f, -2.0f));
        // Uneven scale is combined with a turn here, while the first source is turned and moved
        // and the third keeps its initial transform.
        f->sources[1]->world.SetScale(Vector3f(1.5f, 0.5f, 2.0f));
        f->sources[1]->world.SetRotate(Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 1.1f));
        Vector3f normal(0.2f, 1.0f, -0.1f);
        normal.Normalize();
        f->ground.normal = normal;
        f->ground.height = [](float x, float z) { return 0.1f * x * x - 0.3f * z + std::sin(z); };
        f->Controller().SetUseSse(sse);
        return f;
    };
    for (int lightType : {Light::Directional, Light::Point, Light::Spot})
    {
        auto plain = make(false, lightType);
        auto sse = make(true, lightType);
        ASSERT_TRUE(plain->Update());
        ASSERT_TRUE(sse->Update());
        const int count = plain->shadow->GetVertices()->GetQuantity();
        // Three meshes of 300 points each.
        ASSERT_EQ(count, 900);
        // Compares bits, which is stricter than comparing values: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(plain->Vertices(), sse->Vertices(), sizeof(Vector3f) * static_cast<std::size_t>(count)),
                  0)
            << lightType;
        // Guards against a hollow success, since two paths that both wrote nothing would also
        // agree, on zeros.
        EXPECT_NE(plain->Vertices()[5], Vector3f::ZERO);
    }
}

TEST(ShadowMeshTest, StreamsKeepTheReferencesAndDropTheControllersSources)
{
    Fixture f({Square()});
    f.shadow->SetName(String("shadowMesh_1"));
    // One root holds the reference, the shadow and the light, so all the links can be matched
    // again after loading.
    Pointer<Node> root(new Node);
    root->AttachChild(f.reference);
    root->AttachChild(f.shadow);
    root->AttachLight(f.light);
    EXPECT_EQ(SceneTesting::RecordOf(f.shadow).size(),
              static_cast<std::size_t>(f.shadow->GetStreamSize(StreamFormatVersion::Current())));
    // Light link, n = 1, one source and the ground query after the base part.
    const std::string controllerRecord = SceneTesting::RecordOf(&f.Controller());
    ASSERT_EQ(controllerRecord.size(),
              static_cast<std::size_t>(f.Controller().GetStreamSize(StreamFormatVersion::Current())));
    // The record ends with the count, one source link and the ground query, 4 bytes each, so the
    // count starts 12 bytes from the end.
    EXPECT_EQ(SceneTesting::ReadAt<std::int32_t>(controllerRecord, controllerRecord.size() - 12), 1);
    // Registered before the load, which has to create objects of these classes from the stream.
    ShadowMesh::InitializeFactory();
    ShadowMeshController::InitializeFactory();
    Light::InitializeFactory();
    const auto roots = SceneTesting::LoadRoots(SceneTesting::SaveRoots({root.Get()}));
    ASSERT_FALSE(roots.empty());
    auto* loaded = static_cast<Node*>(roots[0].Get());
    Object* found = loaded->FindObjectNamed(String("shadowMesh_1"));
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->IsKindOf(ShadowMesh::ClassType()));
    auto* mesh = static_cast<ShadowMesh*>(found);
    // The 7 given at creation does not come back; a loaded shadow starts with -1.
    EXPECT_EQ(mesh->GetQueryFlags(), -1);
    ASSERT_NE(mesh->GetReferenceNode(), nullptr);
    // The reference must be the loaded root's own child, not a second copy of the node made for
    // the shadow.
    EXPECT_EQ(mesh->GetReferenceNode()->GetParent(), loaded);
    ASSERT_EQ(mesh->GetControllerCount(), 1);
    auto* controller = static_cast<ShadowMeshController*>(mesh->GetController(0));
    EXPECT_EQ(controller->GetName(), String("shadowMesh_1_controller"));
    // The record did contain one source, yet the loaded controller drops it.
    EXPECT_EQ(controller->GetSourceMeshes().GetQuantity(), 0);
    EXPECT_EQ(controller->GetGroundQuery(), nullptr);
    EXPECT_FLOAT_EQ(controller->GetHeightOffset(), 0.05f);
    ASSERT_NE(controller->GetLight(), nullptr);
    EXPECT_EQ(controller->GetLight()->GetLightType(), Light::Point);
    // Without sources or a ground query, the update of a loaded controller still has to return
    // normally.
    EXPECT_TRUE(controller->Update(1.0));
}

} // namespace
