/*
 * Checks how a particle mesh turns its per-particle arrays into camera-dependent quads, and how it
 * is drawn, filtered and streamed. BuildQuads reads position, motion, size, frame, light and alpha
 * of the active particles and writes four vertices and six indices for each quad, so most expected
 * counts are multiples of these. The first tests fill the arrays by hand through a fixture and
 * call BuildQuads themselves; the draw tests go through a system and a recording renderer. Mode 0
 * faces the camera, modes 1 and 2 streak with the screen motion, and mode 3 stretches along the
 * motion in space.
 */
#include "engine/effects/particles/ParticleTestSupport.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ShadowState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

// At the origin, right +x, up +y, looking down -z; the frustum [-0.5, 0.5]
// on both axes from 1 to 100.
class TestCamera : public Camera
{
public:
    // The streak tests depend on these numbers. With a half-width of 0.5 at distance 1, a point at
    // x and depth z has the screen coordinate 2x / z, which is where the factor 2 in their sums
    // comes from. The near distance 1 is where the fading of streaks begins.
    TestCamera()
    {
        SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
        UpdateTransformsAndBounds(0.0, true);
    }
};

void ExpectVertex(const Vector3f& actual, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(actual.x, x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, z, 1e-5f) << what;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    return (a - b).Length();
}

// A mesh of live particles written as the system writes them.
struct QuadFixture
{
    // The active quantity is set to 0 so that Add fills the arrays from the first slot and counts
    // up from there.
    explicit QuadFixture(int capacity, int mode, int grid = 1) : mesh(new Particles(capacity, nullptr, grid))
    {
        mesh->SetBillboardMode(mode);
        mesh->SetActiveQuantity(0);
        camera = new TestCamera;
    }

    // Appends a particle of half-width size at position that moved by motion.
    void Add(const Vector3f& position, const Vector3f& motion, float size = 1.0f, int frame = 0)
    {
        // There is no check against the capacity, so a test must not add more particles than it
        // built the fixture for.
        const int k = mesh->GetActiveQuantity();
        mesh->GetPositions()->GetData()[k] = position;
        mesh->GetMotion()->GetData()[k] = motion;
        mesh->GetSizes()->GetData()[k] = size;
        mesh->GetFrames()->GetData()[k] = frame;
        mesh->SetActiveQuantity(k + 1);
    }

    // Half the quad's extent along its first edge (length) and its second
    // (width) for quad q of the streak modes.
    float HalfLength(int q) const { return Distance(Corner(q, 1), Corner(q, 2)) / 2.0f; }
    // Corners 0 and 1 span the width and corners 1 and 2 the length. This holds for modes 1 and 2;
    // mode 3 runs its length from corner 0 to 1.
    float HalfWidth(int q) const { return Distance(Corner(q, 0), Corner(q, 1)) / 2.0f; }
    // The index q counts quads as written. Particles that are left out take no place, so q can be
    // lower than the particle's own index.
    Vector3f Corner(int q, int v) const { return mesh->GetVertices()->GetData()[4 * q + v]; }

    Pointer<Particles> mesh;
    Pointer<TestCamera> camera;
};

TEST(ParticleQuadsTest, CameraFacingQuadsSpanTheDiagonalsOfRightAndUp)
{
    QuadFixture f(2, 0);
    f.Add(Vector3f(0.0f, 0.0f, 0.0f), Vector3f());
    // Size 0.5 x scale 2 gives s = 1, so the first corner of the second quad lies at (3 + 1, -1).
    f.Add(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(), 0.5f);
    f.mesh->SetSizeScale(2.0f);
    f.mesh->BuildQuads(f.camera);
    // s = 1 x 2 for the first: X = s (U - R), Y = s (R + U).
    ExpectVertex(f.Corner(0, 0), 2.0f, -2.0f, 0.0f, "p - X");
    ExpectVertex(f.Corner(0, 1), 2.0f, 2.0f, 0.0f, "p + Y");
    ExpectVertex(f.Corner(0, 2), -2.0f, 2.0f, 0.0f, "p + X");
    ExpectVertex(f.Corner(0, 3), -2.0f, -2.0f, 0.0f, "p - Y");
    ExpectVertex(f.Corner(1, 0), 4.0f, -1.0f, 0.0f, "second quad");

    // The unit size of the worked example, relative to the mesh's place.
    QuadFixture g(1, 0);
    g.Add(Vector3f(5.0f, 1.0f, 0.0f), Vector3f());
    // Positions are in world space while vertices are relative to the mesh. With both at (5, 1, 0)
    // the quad ends up around the origin.
    g.mesh->world.SetTranslate(Vector3f(5.0f, 1.0f, 0.0f));
    g.mesh->BuildQuads(g.camera);
    ExpectVertex(g.Corner(0, 0), 1.0f, -1.0f, 0.0f, "p - X");
    ExpectVertex(g.Corner(0, 1), 1.0f, 1.0f, 0.0f, "p + Y");
    ExpectVertex(g.Corner(0, 2), -1.0f, 1.0f, 0.0f, "p + X");
    ExpectVertex(g.Corner(0, 3), -1.0f, -1.0f, 0.0f, "p - Y");
}

// In a grid of 2 a cell is 0.5 wide, with column = frame % 2 and row = frame / 2. Frame 3 is
// column 1, row 1 and starts at (0.5, 0.5); frame 1 is column 1, row 0 and starts at (0.5, 0).
TEST(ParticleQuadsTest, FramesPickTheirCellOfTheGridAndLightBlendsTheColours)
{
    QuadFixture f(2, 0, 2);
    f.Add(Vector3f(), Vector3f(), 1.0f, 3);
    f.Add(Vector3f(), Vector3f(), 1.0f, 1);
    f.mesh->SetColorA(ColorRGB(0.0f, 0.2f, 0.4f));
    f.mesh->SetColorB(ColorRGB(1.0f, 1.0f, 1.0f));
    // Light 0.5 takes the middle of the two colours: green is (0.2 + 1) / 2 = 0.6 and blue (0.4 +
    // 1) / 2 = 0.7. The alpha comes from its own array and is not blended.
    f.mesh->GetLight()->GetData()[0] = 0.5f;
    f.mesh->GetAlpha()->GetData()[0] = 0.25f;
    f.mesh->BuildQuads(f.camera);

    const Vector2fArray* coordinates = f.mesh->GetTextureCoordinates();
    ASSERT_NE(coordinates, nullptr);
    const Vector2f expected[] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.5f},
                                 {0.5f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.0f}};
    for (int v = 0; v < 8; ++v)
    {
        EXPECT_EQ(coordinates->GetData()[v].x, expected[v].x) << v;
        EXPECT_EQ(coordinates->GetData()[v].y, expected[v].y) << v;
    }
    const ColorRGBAArray* colors = f.mesh->GetActiveEffect()->GetColorRGBAs();
    ASSERT_NE(colors, nullptr);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(colors->GetData()[v].r, 0.5f);
        EXPECT_FLOAT_EQ(colors->GetData()[v].g, 0.6f);
        EXPECT_FLOAT_EQ(colors->GetData()[v].b, 0.7f);
        EXPECT_EQ(colors->GetData()[v].a, 0.25f);
    }

    // A one-frame texture keeps the whole texture on every quad.
    QuadFixture whole(1, 0, 1);
    whole.Add(Vector3f(), Vector3f(), 1.0f, 3);
    whole.mesh->BuildQuads(whole.camera);
    EXPECT_EQ(whole.mesh->GetTextureCoordinates()->GetData()[2].x, 1.0f);
    EXPECT_EQ(whole.mesh->GetTextureCoordinates()->GetData()[2].y, 1.0f);
}

// The attached effect is a template with one entry per particle. The mesh draws with a second
// effect, in which each colour is repeated for the four corners of its quad and the texture
// coordinates are replaced by quad corners.
TEST(ParticleQuadsTest, TheActiveEffectHasFourCornersPerParticle)
{
    Pointer<TextureEffect> effect(new TextureEffect(nullptr, new Vector2fArray(2, nullptr)));
    ColorRGBA* block = static_cast<ColorRGBA*>(SystemCalls::Allocate(2 * sizeof(ColorRGBA)));
    block[0] = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    block[1] = ColorRGBA(0.0f, 1.0f, 0.0f, 0.5f);
    effect->SetColorRGBAs(new ColorRGBAArray(2, block));
    // A second texture unit, without a texture, so that there are two sets of coordinates to be
    // shared.
    effect->AppendTexture(nullptr);
    effect->AppendTextureCoordinates(new Vector2fArray(2, nullptr));

    Pointer<Particles> mesh(new Particles(2, nullptr, 1));
    mesh->AttachEffect(effect);
    EXPECT_EQ(mesh->GetTemplateEffect(), effect.Get());
    Effect* active = mesh->GetActiveEffect();
    ASSERT_TRUE(active && active != effect.Get());
    ASSERT_EQ(active->GetColorRGBAs()->GetQuantity(), 8);
    // Vertices 4 to 7 belong to the second particle, so 5 and 7 show its green and its alpha of
    // 0.5, while 3 is the last corner of the red first one.
    EXPECT_EQ(active->GetColorRGBAs()->GetData()[5].g, 1.0f);
    EXPECT_EQ(active->GetColorRGBAs()->GetData()[7].a, 0.5f);
    EXPECT_EQ(active->GetColorRGBAs()->GetData()[3].r, 1.0f);
    // One array of corners shared by every texture unit.
    ASSERT_EQ(active->GetTextureCoordinateCount(), 2);
    EXPECT_EQ(active->GetTextureCoordinates(0), active->GetTextureCoordinates(1));
    EXPECT_EQ(active->GetTextureCoordinates(0), mesh->GetTextureCoordinates());
    const Vector2f corners[] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int v = 0; v < 8; ++v)
    {
        EXPECT_EQ(mesh->GetTextureCoordinates()->GetData()[v].x, corners[v % 4].x) << v;
        EXPECT_EQ(mesh->GetTextureCoordinates()->GetData()[v].y, corners[v % 4].y) << v;
    }
    // The template keeps its own arrays.
    EXPECT_EQ(effect->GetColorRGBAs()->GetQuantity(), 2);

    // An effect without colours gets none.
    mesh->AttachEffect(new TextureEffect(nullptr, new Vector2fArray(2, nullptr)));
    EXPECT_EQ(mesh->GetActiveEffect()->GetColorRGBAs(), nullptr);
    QuadFixture f(1, 0);
    f.mesh->AttachEffect(new TextureEffect(nullptr, new Vector2fArray(1, nullptr)));
    f.Add(Vector3f(), Vector3f());
    f.mesh->BuildQuads(f.camera); // nothing to colour, and no fault
    ExpectVertex(f.Corner(0, 1), 1.0f, 1.0f, 0.0f, "built");
}

// A streak is the screen motion times the frames per second, capped at 4 and faded near the
// camera. Half the quad's length is then (1 + streak) x s, and the width stays at s.
TEST(ParticleQuadsTest, StreaksFollowTheScreenMotionWithinTheirLimits)
{
    QuadFixture f(6, 1);
    f.mesh->SetTime(1.0);
    f.mesh->SetTime(1.5); // two frames per second
    // 0: at rest on the screen; 1: fast across it; 2: slow, 0.25 beyond the
    // near distance; 3: the same motion well inside the fade-free range;
    // 4: crosses the camera plane; 5: fast again.
    f.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Screen motion 2 x 50 / 10 = 10, times two frames per second, is 20, far above the cap of 4.
    f.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(50.0f, 0.0f, 0.0f));
    f.Add(Vector3f(0.0f, 0.0f, -1.25f), Vector3f(0.05f, 0.0f, 0.0f));
    f.Add(Vector3f(0.0f, 0.0f, -2.5f), Vector3f(0.1f, 0.0f, 0.0f));
    // The previous position is the current one minus the motion: -5 + 10 = 5, which is behind the
    // camera and has no usable projection.
    f.Add(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, -10.0f));
    f.Add(Vector3f(0.0f, 5.0f, -10.0f), Vector3f(0.0f, 50.0f, 0.0f));
    f.mesh->BuildQuads(f.camera);

    // The crossing particle is left out and the quads are packed.
    EXPECT_EQ(f.mesh->GetIndices()->GetQuantity(), 30);

    // At rest: a square of half-width s facing the camera.
    EXPECT_NEAR(f.HalfLength(0), 1.0f, 1e-5f);
    EXPECT_NEAR(f.HalfWidth(0), 1.0f, 1e-5f);
    // The streak modes order their corners differently from mode 0, whose first corner lies at R -
    // U.
    ExpectVertex(f.Corner(0, 0), -1.0f, 1.0f, -10.0f, "-R + U");

    // Fast: at most (4 + 1) s along the motion, never narrower than s.
    EXPECT_NEAR(f.HalfLength(1), 5.0f, 1e-4f);
    EXPECT_NEAR(f.HalfWidth(1), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(f.Corner(1, 1).x - f.Corner(1, 2).x), 10.0f, 1e-4f);
    // Quad 4 belongs to particle 5, since particle 4 was skipped. Its motion is vertical, so the
    // length shows in y.
    EXPECT_NEAR(f.HalfLength(4), 5.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(f.Corner(4, 1).y - f.Corner(4, 2).y), 10.0f, 1e-4f);

    // Screen motion 2 x 0.1 / 2.5 = 0.08, streak 0.16 in both; the one 0.25
    // beyond the near distance gets half of it.
    EXPECT_NEAR(f.HalfLength(3), 1.16f, 1e-4f);
    EXPECT_NEAR(f.HalfLength(2), 1.08f, 1e-4f);
    EXPECT_NEAR(f.HalfWidth(2), 1.0f, 1e-5f);
}

TEST(ParticleQuadsTest, NothingStreaksInTheFirstFrameAndModeTwoComparesWithThePreviousCamera)
{
    QuadFixture first(1, 1);
    first.mesh->SetTime(4.0);
    // A single SetTime has no earlier time to compare with, so the rate is 0 and even a motion of
    // 50 gives no streak.
    EXPECT_EQ(first.mesh->GetInverseFrameTime(), 0.0);
    first.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(50.0f, 0.0f, 0.0f));
    first.mesh->BuildQuads(first.camera);
    EXPECT_NEAR(first.HalfLength(0), 1.0f, 1e-5f);

    // A still particle, seen by a camera that moved since the last build.
    QuadFixture f(1, 2);
    f.mesh->SetTime(1.0);
    f.mesh->SetTime(2.0);
    f.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f());
    // This build also records the camera that the next one compares with, so it has to come before
    // the move.
    f.mesh->BuildQuads(f.camera);
    EXPECT_NEAR(f.HalfLength(0), 1.0f, 1e-5f);
    f.camera->SetLocation(Vector3f(1.0f, 0.0f, 0.0f));
    f.camera->UpdateTransformsAndBounds(0.0, true);
    f.mesh->BuildQuads(f.camera);
    // Screen motion 2 x 1 / 10 = 0.2 at one frame per second.
    EXPECT_NEAR(f.HalfLength(0), 1.2f, 1e-4f);
    // Mode 1 takes the current camera for both points.
    f.mesh->SetBillboardMode(1);
    f.camera->SetLocation(Vector3f(2.0f, 0.0f, 0.0f));
    f.camera->UpdateTransformsAndBounds(0.0, true);
    f.mesh->BuildQuads(f.camera);
    // Seen through one and the same camera, a still particle has no screen motion, however far the
    // camera has moved since the last build.
    EXPECT_NEAR(f.HalfLength(0), 1.0f, 1e-5f);
}

// Here w points from the particle to the camera and a along the motion. The reach along a is the
// half-width 1 plus the motion's length 2, which gives k = 3; across it, along c, the reach stays
// 1.
TEST(ParticleQuadsTest, MotionAlignedQuadsStretchAlongTheMotion)
{
    QuadFixture f(2, 3);
    f.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(2.0f, 0.0f, 0.0f));
    f.Add(Vector3f(0.0f, 0.0f, -10.0f), Vector3f());
    f.mesh->BuildQuads(f.camera);
    // w = (0, 0, 1), a = (1, 0, 0), c = w x a = (0, 1, 0), k = 3.
    ExpectVertex(f.Corner(0, 0), -3.0f, -1.0f, -10.0f, "p - X");
    ExpectVertex(f.Corner(0, 1), 3.0f, -1.0f, -10.0f, "p + Y");
    ExpectVertex(f.Corner(0, 2), 3.0f, 1.0f, -10.0f, "p + X");
    ExpectVertex(f.Corner(0, 3), -3.0f, 1.0f, -10.0f, "p - Y");
    // Without motion the quad collapses to its centre.
    ExpectVertex(f.Corner(1, 0), 0.0f, 0.0f, -10.0f, "still");
}

// Holds a renderer that logs its calls, so a test can tell from the log whether a mesh was really
// drawn.
class ParticleDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        InstallParticleFactories();
        camera = new TestCamera;
        renderer.SetCamera(camera);
        // Setting the camera may leave entries of its own; each test starts from an empty log.
        renderer.calls.clear();
    }

    bool Drew() const
    {
        return std::find(renderer.calls.begin(), renderer.calls.end(), "DrawElements()") != renderer.calls.end();
    }

    RecordingRenderer renderer;
    Pointer<TestCamera> camera;
};

TEST_F(ParticleDrawTest, LiveParticlesAreDrawnAsQuads)
{
    MeshAndSystem scene(400);
    // Only even slots up to 298 are alive. The mesh must pack them, so that 150 particles give 150
    // quads without gaps: 900 indices and 600 vertices.
    for (int i = 0; i < 150; ++i)
        scene.Place(i * 2, Vector3d(i, 0.0, -20.0), Vector3d(), 0.0);
    ASSERT_TRUE(scene.system->Update(1.0));
    // The first update starts the clock; the second has a frame time and passes the live particles
    // to the mesh.
    ASSERT_TRUE(scene.system->Update(1.1));
    scene.mesh->UpdateRenderStateStacks(nullptr, nullptr);
    scene.mesh->Draw(&renderer, false);
    EXPECT_TRUE(Drew());
    EXPECT_EQ(scene.mesh->GetActiveQuantity(), 150);
    EXPECT_EQ(scene.mesh->GetIndices()->GetQuantity(), 900);
    EXPECT_EQ(scene.mesh->GetVertices()->GetQuantity(), 600);
    EXPECT_EQ(scene.mesh->GetActiveEffect()->GetColorRGBAs()->GetQuantity(), 600);
    // The last quad is built around the last live particle.
    ExpectVertex(scene.mesh->GetVertices()->GetData()[599] + Vector3f(1.0f, 1.0f, 0.0f), 149.0f, 0.0f, -20.0f,
                 "p - Y");
}

TEST_F(ParticleDrawTest, AShadowCastingPassLeavesOutMeshesThatDoNotBlend)
{
    Pointer<ShadowMapEffect> shadow(new ShadowMapEffect);
    shadow->SetPassState(ShadowMapEffect::CastingPass);
    Pointer<AlphaState> blending(new AlphaState);
    blending->blendEnabled = true;
    Pointer<AlphaState> opaque(new AlphaState);
    opaque->blendEnabled = false;

    struct Case
    {
        const char* name;
        bool filter;
        std::int32_t pass;
        AlphaState* alpha;
        bool drawn;
    };
    // The filter leaves a mesh out only while the pass state is the casting one and the mesh has
    // no alpha state that blends. Once the map is complete, or without a filter, the alpha state
    // does not matter.
    const Case cases[] = {
        {"no alpha state in the pass", true, ShadowMapEffect::CastingPass, nullptr, false},
        {"blending off in the pass", true, ShadowMapEffect::CastingPass, opaque.Get(), false},
        {"blending on in the pass", true, ShadowMapEffect::CastingPass, blending.Get(), true},
        {"after the pass", true, ShadowMapEffect::MapComplete, nullptr, true},
        {"no filter", false, 0, nullptr, true},
    };
    // Every mesh here casts shadows by its own state.
    Pointer<ShadowState> casting(new ShadowState);
    // With casting switched on for every mesh, one that is left out can only be missing because of
    // its blending.
    casting->castsShadow = true;
    for (const Case& c : cases)
    {
        QuadFixture f(1, 0);
        f.Add(Vector3f(0.0f, 0.0f, -5.0f), Vector3f());
        f.mesh->SetGlobalState(casting);
        if (c.alpha)
            f.mesh->SetGlobalState(c.alpha);
        // The states set on the mesh have to be collected into its stacks before Draw can go by
        // them.
        f.mesh->UpdateRenderStateStacks(nullptr, nullptr);
        shadow->SetPassState(c.pass);
        renderer.SetDrawFilter(c.filter ? shadow.Get() : nullptr);
        renderer.calls.clear();
        f.mesh->Draw(&renderer, false);
        EXPECT_EQ(Drew(), c.drawn) << c.name;
        // Built only when drawn.
        const Vector3f corner = f.Corner(0, 1);
        // The particle lies at z = -5, so a corner with that depth proves that the quads were
        // built in this Draw.
        EXPECT_EQ(corner.z == -5.0f, c.drawn) << c.name;
    }
    // The filter is a local of this test, while the renderer belongs to the fixture and outlives
    // it.
    renderer.SetDrawFilter(nullptr);
}

// The stream holds the size scale, the active quantity and the arrays. Grid, indices and the
// active effect are made anew on loading, so a grid of 3 comes back as 1.
TEST_F(ParticleDrawTest, TheStreamKeepsTheSizesAndRebuildsTheRest)
{
    TextureEffect::InitializeFactory();
    Vector2fArray::InitializeFactory();
    ColorRGBAArray::InitializeFactory();
    FloatArray::InitializeFactory();
    IntArray::InitializeFactory();
    Vector3fArray::InitializeFactory();
    Particles::InitializeFactory();

    Pointer<Particles> mesh(new Particles(5, nullptr, 3));
    mesh->SetSizeScale(1.5f);
    mesh->SetActiveQuantity(3);
    mesh->GetSizes()->GetData()[1] = 0.25f;
    mesh->GetSizes()->GetData()[2] = 0.75f;
    mesh->GetPositions()->GetData()[1] = Vector3f(1.0f, 2.0f, 3.0f);
    // Kept in this stream rather than in the mesh data's own.
    mesh->GetPositions()->SetUsage(0);
    mesh->GetSizes()->SetUsage(0);
    mesh->GetTemplateEffect()->GetColorRGBAs()->SetUsage(0);
    mesh->GetTemplateEffect()->GetTextureCoordinates(0)->SetUsage(0);
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    EXPECT_EQ(mesh->GetStreamSize(version) - mesh->TriMesh::GetStreamSize(version), 20);

    const std::string bytes = SceneTesting::SaveRoots({mesh.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto roots = SceneTesting::LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0] && roots[0]->IsKindOf(Particles::ClassType()));
    // A plain pointer, usable only as long as the list of roots holds the mesh.
    Particles* loaded = static_cast<Particles*>(roots[0].Get());
    EXPECT_EQ(loaded->GetSizeScale(), 1.5f);
    EXPECT_EQ(loaded->GetActiveQuantity(), 3);
    EXPECT_EQ(loaded->GetCapacity(), 5);
    EXPECT_EQ(loaded->GetSizes()->GetData()[2], 0.75f);
    EXPECT_EQ(loaded->GetPositions()->GetData()[1].y, 2.0f);
    ASSERT_TRUE(loaded->GetTemplateEffect() && loaded->GetTemplateEffect()->IsKindOf(TextureEffect::ClassType()));
    // What construction makes, with one frame.
    EXPECT_TRUE(loaded->HasParticleArrays());
    EXPECT_EQ(loaded->GetGrid(), 1);
    EXPECT_EQ(loaded->GetFrameCount(), 1);
    EXPECT_EQ(loaded->GetVertices()->GetMaxQuantity(), 20);
    // Three active particles give 18 indices, yet the array is filled for the full capacity of
    // five: its last entry, number 29, names the last of the 20 vertices.
    EXPECT_EQ(loaded->GetIndices()->GetQuantity(), 18);
    EXPECT_EQ(loaded->GetIndices()->GetData()[29], 19);
    // A quantity of -1 stands for the whole capacity, hence the 5 x 4 = 20 colours and coordinates
    // below.
    loaded->SetActiveQuantity(-1);
    Effect* active = loaded->GetActiveEffect();
    ASSERT_TRUE(active && active != loaded->GetTemplateEffect());
    ASSERT_NE(active->GetColorRGBAs(), nullptr);
    EXPECT_EQ(active->GetColorRGBAs()->GetQuantity(), 20);
    EXPECT_EQ(loaded->GetTextureCoordinates()->GetQuantity(), 20);
    loaded->BuildQuads(camera);
    // Vertex 5 is corner 1 of quad 1. The loaded size and scale give 0.25 x 1.5 = 0.375, added to
    // x and y of the position (1, 2, 3).
    ExpectVertex(loaded->GetVertices()->GetData()[5], 1.375f, 2.375f, 3.0f, "p + Y of the second quad");
}

} // namespace
