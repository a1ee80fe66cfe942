/*
 * Tests the shadow-map effect from its plain state, copying, texture binding and streaming to the
 * matrices that fit a view into the shadow map. The matrix tests follow one path: InverseEye
 * describes a camera, ComputeFocusedBody turns it, a light direction and a scene bound into
 * points, and ComputeLightSpaceMatrices fits a view and a projection around those points. An empty
 * point array is a valid result of the first step and makes the second return false. The scratch
 * registry is static state shared by all these calls, so tests expect its count to be back at 0
 * after each computation.
 */
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/shadow/ShadowMatrix.h"
#include "engine/effects/shadow/ShadowScratch.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

BodyPoint Unit(double x, double y, double z)
{
    return BodyPoint{x, y, z}.Normalized();
}

// A camera at eye looking along dir: the matrix that takes clip space back
// to the world (the inverse of projection x view), as the renderer hands it
// over. tanX and tanY are the tangents of the half opening angles.
void InverseEye(const BodyPoint& eye, const BodyPoint& dir, double tanX, double tanY, double nearDistance,
                double farDistance, float out[16])
{
    const BodyPoint d = dir.Normalized();
    // A view straight up or down is parallel to the y axis, and the cross product is then zero.
    // The next test relies on Normalized leaving a zero vector at zero, and takes the x axis
    // instead. The case looking straight down needs this.
    BodyPoint right = d.Cross({0.0, 1.0, 0.0}).Normalized();
    if (right.Dot(right) == 0.0)
        right = {1.0, 0.0, 0.0};
    // Both factors are of unit length and perpendicular, so the product needs no normalizing.
    const BodyPoint up = right.Cross(d);
    // Clip space to eye space: the inverse of the usual perspective.
    const double c = -(farDistance + nearDistance) / (farDistance - nearDistance);
    const double k = -2.0 * farDistance * nearDistance / (farDistance - nearDistance);
    // Only five entries are set, and the others are relied on to start at zero.
    ShadowMatrix inverseProjection;
    inverseProjection.m[0] = tanX;
    inverseProjection.m[5] = tanY;
    // Eye z becomes -w of the clip point, and the two entries below rebuild w as (z + c) / k. With
    // near 1 and far 50, c is about -1.041 and k about -2.041. Clip z = -1 then gives w = 1 and
    // eye z = -1, the near plane; clip z = 1 gives w = 0.02 and, after the divide, z = -50, the
    // far plane.
    inverseProjection.m[14] = -1.0;
    inverseProjection.m[11] = 1.0 / k;
    inverseProjection.m[15] = c / k;
    // Eye space to the world: x along right, y along up, -z along dir.
    ShadowMatrix toWorld = ShadowMatrix::Identity();
    // The eye looks along its negative z axis, hence -d as the third row.
    const BodyPoint rows[3] = {right, up, -d};
    for (int r = 0; r < 3; ++r)
    {
        toWorld.m[4 * r + 0] = rows[r].x;
        toWorld.m[4 * r + 1] = rows[r].y;
        toWorld.m[4 * r + 2] = rows[r].z;
    }
    // The translation sits in the last row, so points are row vectors and the left matrix of a
    // product applies first: below, clip to eye, then eye to world.
    toWorld.m[12] = eye.x;
    toWorld.m[13] = eye.y;
    toWorld.m[14] = eye.z;
    (inverseProjection * toWorld).ToFloats(out);
}

Vector3f Floats(const BodyPoint& p)
{
    return Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

bool AllFinite(const float m[16])
{
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(m[i]))
            return false;
    }
    return true;
}

bool IsIdentity(const float m[16])
{
    // Indices 0, 5, 10 and 15 are the diagonal. The comparison is exact, so a matrix that is
    // merely close to the identity fails.
    for (int i = 0; i < 16; ++i)
    {
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    }
    return true;
}

class ShadowMapEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test. The stream round trip needs these factories to create the objects
        // it loads.
        InstallSceneFactories();
        ShadowMapEffect::InitializeFactory();
        Texture::InitializeFactory();
    }
};

// A clone takes the light and the base class's textures, while the pass state, target, colour,
// camera, shadow texture and matrices go back to their starting values. Each of these is first set
// to something else, so that a copied value would show.
TEST_F(ShadowMapEffectTest, StartsEmptyAndCopiesOnlyItsLight)
{
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);
    EXPECT_TRUE(effect->GetDrawFunction() == &Renderer::DrawShadowMap);
    EXPECT_EQ(effect->GetPassState(), 0);
    EXPECT_EQ(effect->GetRenderTargetId(), 0);
    EXPECT_EQ(effect->GetLight(), nullptr);
    EXPECT_EQ(effect->GetShadowTexture(), nullptr);
    EXPECT_EQ(effect->GetCasterColor().r, 0.0f);
    EXPECT_EQ(effect->GetEyeViewMatrix()[0], 0.0f);

    Pointer<Light> light(new Light);
    Pointer<Texture> shadowTexture(new Texture);
    Pointer<Texture> texture(new Texture);
    Pointer<Camera> lightCamera(new PerspectiveCamera);
    effect->SetLight(light);
    effect->SetShadowTexture(shadowTexture);
    effect->SetLightCamera(lightCamera);
    effect->AppendTexture(texture);
    effect->SetPassState(ShadowMapEffect::MapComplete);
    effect->SetRenderTargetId(7);
    effect->SetCasterColor(ColorRGB(0.5f, 0.5f, 0.5f));
    effect->GetEyeViewMatrix()[3] = 1.0f;
    effect->GetShadowTextureMatrix()[3] = 1.0f;
    // One reference is the local pointer, the other the effect's.
    EXPECT_EQ(shadowTexture->GetReferences(), 2);
    // The effect keeps a bare pointer, so the light must outlive the effect and its clones.
    EXPECT_EQ(light->GetReferences(), 1); // the light is not held

    Pointer<Effect> copy(effect->Clone());
    ASSERT_TRUE(copy->IsKindOf(ShadowMapEffect::ClassType()));
    auto* clone = static_cast<ShadowMapEffect*>(copy.Get());
    EXPECT_TRUE(clone->GetDrawFunction() == &Renderer::DrawShadowMap);
    EXPECT_EQ(clone->GetLight(), light.Get());
    EXPECT_EQ(clone->GetTexture(0), texture.Get()); // the Effect part
    EXPECT_EQ(clone->GetShadowTexture(), nullptr);
    EXPECT_EQ(clone->GetLightCamera(), nullptr);
    EXPECT_EQ(clone->GetPassState(), 0);
    EXPECT_EQ(clone->GetRenderTargetId(), 0);
    EXPECT_EQ(clone->GetCasterColor().r, 0.0f);
    EXPECT_EQ(clone->GetEyeViewMatrix()[3], 0.0f);
    EXPECT_EQ(clone->GetShadowTextureMatrix()[3], 0.0f);

    // Into a plain effect only the Effect part goes.
    Pointer<Effect> plain(new Effect);
    effect->CopyTo(plain);
    EXPECT_EQ(plain->GetTextureCount(), 1);

    // The effect releases what it holds.
    effect = nullptr;
    // The clone is still alive here, so a count of 1 also shows that it took no reference of its
    // own.
    EXPECT_EQ(shadowTexture->GetReferences(), 1);
    EXPECT_EQ(lightCamera->GetReferences(), 1);
}

TEST_F(ShadowMapEffectTest, PrepareTexturesBindsItsTexturesThenTheShadowTexture)
{
    RecordingRenderer renderer;
    TextureManager manager;
    manager.Initialize(&renderer);
    renderer.SetTextureManager(&manager);
    Pointer<Texture> first(new Texture), second(new Texture), shadow(new Texture);
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);
    effect->AppendTexture(first);
    effect->AppendTexture(second);

    effect->PrepareTextures(&renderer, 0); // no shadow texture yet: no error, nothing more
    ASSERT_EQ(manager.GetEntrySlotCount(), 2);
    effect->SetShadowTexture(shadow);
    effect->PrepareTextures(&renderer, 0);
    // Preparing again from slot 0 fills the same slots: the count stays at 3, and the shadow
    // texture keeps a single binding.
    effect->PrepareTextures(&renderer, 0);
    ASSERT_EQ(manager.GetEntrySlotCount(), 3);
    EXPECT_EQ(manager.GetTexture(0), first.Get());
    EXPECT_EQ(manager.GetTexture(1), second.Get());
    EXPECT_EQ(manager.GetTexture(2), shadow.Get());
    EXPECT_EQ(shadow->GetRendererBindings().GetQuantity(), 1);

    // Lets the textures go while the manager and the renderer they were bound to still exist.
    effect = nullptr;
    first = second = shadow = nullptr;
    // The manager is declared after the renderer and is destroyed first, so its address is taken
    // out of the renderer beforehand.
    renderer.SetTextureManager(nullptr);
}

TEST_F(ShadowMapEffectTest, StreamIsTheEffectPartAlone)
{
    Pointer<Light> light(new Light);
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);
    effect->SetLight(light);
    // The effect becomes the only owner of this texture.
    effect->SetShadowTexture(new Texture);
    effect->SetPassState(ShadowMapEffect::MapComplete);
    effect->SetRenderTargetId(3);
    Pointer<Effect> plain(new Effect);

    const std::string record = RecordOf(effect);
    const std::string plainRecord = RecordOf(plain);
    ASSERT_FALSE(record.empty());
    // Only the type names and the saved ids differ.
    const std::string shadowName = "Fm3.ShadowMapEffect";
    const std::string plainName = "Fm3.Effect";
    // The names are 19 and 10 characters long, so the whole records should differ by exactly 9
    // bytes.
    EXPECT_EQ(record.size() - shadowName.size(), plainRecord.size() - plainName.size());
    // Skips the name and eight further bytes, starting at 27 in one record and 18 in the other;
    // from there on the bytes must match.
    EXPECT_EQ(record.substr(8 + shadowName.size()), plainRecord.substr(8 + plainName.size()));

    // The light, shadow texture, pass state and target were set before saving, and still come back
    // empty or 0 because the stream has no place for them.
    Pointer<ShadowMapEffect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetDrawFunction() == &Renderer::DrawShadowMap);
    EXPECT_EQ(loaded->GetLight(), nullptr);
    EXPECT_EQ(loaded->GetShadowTexture(), nullptr);
    EXPECT_EQ(loaded->GetPassState(), 0);
    EXPECT_EQ(loaded->GetRenderTargetId(), 0);
    // The size in memory does count the additional fields, unlike the size in the stream.
    EXPECT_GT(effect->GetMemorySize(), plain->GetMemorySize());
}

TEST_F(ShadowMapEffectTest, ScratchRegistryFollowsItsBuffers)
{
    // With a null pointer the call allocates and enters the new buffer in the registry.
    auto* first = static_cast<int*>(ShadowMapEffect::ScratchRealloc(nullptr, 4 * sizeof(int), 1));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 4; ++i)
        first[i] = i + 10;
    EXPECT_EQ(ShadowScratch::GetCount(), 1);
    // Growing keeps the contents and forgets the old address.
    auto* grown = static_cast<int*>(ShadowMapEffect::ScratchRealloc(first, 64 * sizeof(int), 2));
    ASSERT_NE(grown, nullptr);
    // The value 13 was written at index 3 before growing. The old pointer must not be used any
    // more.
    EXPECT_EQ(grown[3], 13);
    EXPECT_EQ(ShadowScratch::GetCount(), 1);
    // A buffer the registry did not hand out is refused.
    int foreign[4] = {};
    // A refusal returns null and leaves both the registry and the caller's buffer alone, here an
    // array on the stack.
    EXPECT_EQ(ShadowMapEffect::ScratchRealloc(foreign, 8, 3), nullptr);
    EXPECT_EQ(ShadowScratch::GetCount(), 1);
    // Size 0 frees and forgets.
    EXPECT_EQ(ShadowMapEffect::ScratchRealloc(grown, 0, 4), nullptr);
    EXPECT_EQ(ShadowScratch::GetCount(), 0);
    // What is left behind goes with the release.
    ShadowMapEffect::ScratchRealloc(nullptr, 16, 5);
    ShadowMapEffect::ScratchRealloc(nullptr, 16, 6);
    EXPECT_EQ(ShadowScratch::GetCount(), 2);
    ShadowMapEffect::ReleaseScratch();
    EXPECT_EQ(ShadowScratch::GetCount(), 0);
}

TEST_F(ShadowMapEffectTest, ComputationsLeaveNoScratchBehind)
{
    float inverseEye[16];
    InverseEye({0.0, 5.0, 0.0}, Unit(0.0, -0.3, 1.0), 0.55, 0.41, 1.0, 50.0, inverseEye);
    Pointer<SphereBV> bound(new SphereBV);
    bound->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    bound->SetRadius(200.0f);
    const Vector3f light(0.3f, -0.8f, 0.5f);

    // Starts out null; the computation creates the array and hands it back through this reference.
    Pointer<Vector3fArray> points;
    ShadowMapEffect::ComputeFocusedBody(inverseEye, light, bound, points);
    EXPECT_EQ(ShadowScratch::GetCount(), 0);
    ASSERT_NE(points, nullptr);
    // A bare view frustum has eight corners, so more than eight points means the body is not just
    // the frustum.
    EXPECT_GT(points->GetQuantity(), 8);
    float view[16], projection[16];
    EXPECT_TRUE(ShadowMapEffect::ComputeLightSpaceMatrices(
        points, Vector3f(0.0f, 5.0f, 0.0f), Floats(Unit(0.0, -0.3, 1.0)), light, view, projection));
    EXPECT_EQ(ShadowScratch::GetCount(), 0);

    // Early exits: no bound, no points.
    ShadowMapEffect::ComputeFocusedBody(inverseEye, light, nullptr, points);
    // Without a bound the existing array is kept and its quantity set to 0, so a caller must look
    // at the quantity as well as the pointer.
    EXPECT_EQ(points->GetQuantity(), 0);
    EXPECT_EQ(ShadowScratch::GetCount(), 0);
    EXPECT_FALSE(ShadowMapEffect::ComputeLightSpaceMatrices(points, Vector3f(), Vector3f(0.0f, 0.0f, 1.0f),
                                                            light, view, projection));
    EXPECT_EQ(ShadowScratch::GetCount(), 0);
}

// For each set-up the points are computed, fitted, and mapped back through both matrices. They
// must land within -1 to 1 and also come close to both ends.
TEST_F(ShadowMapEffectTest, FocusedBodyFitsIntoTheMapForEveryKindOfSetUp)
{
    struct Case
    {
        const char* name;
        BodyPoint eye;
        BodyPoint view;
        BodyPoint light;
        BodyPoint centre;
        float radius;
    };
    // Scales (0, 0.8, 0.6), which is perpendicular to the view (0, -0.6, 0.8), so adding it tilts
    // the light away from the view by about 0.0005 radians. The row after it uses 0.02, forty
    // times as much.
    const double nearly = 0.0005; // sin of the angle between view and light
    const Case cases[] = {
        {"race", {10.0, 4.0, -20.0}, Unit(0.0, -0.35, 1.0), Unit(0.3, -0.8, 0.5), {0.0, 0.0, 0.0}, 500.0f},
        {"looking up the slope",
         {0.0, 2.0, 0.0},
         Unit(0.2, 0.3, -1.0),
         Unit(-0.4, -0.6, 0.2),
         {0, 0, 0},
         300.0f},
        {"light straight down", {0.0, 3.0, 0.0}, Unit(1.0, -0.2, 0.3), {0.0, -1.0, 0.0}, {0, 0, 0}, 300.0f},
        {"light down, view down", {0.0, 30.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, -1.0, 0.0}, {0, 0, 0}, 300.0f},
        {"light nearly along the view",
         {0.0, 3.0, 0.0},
         Unit(0.0, -0.6, 0.8),
         Unit(0.0, -0.6 + nearly * 0.8, 0.8 + nearly * 0.6),
         {0, 0, 0},
         300.0f},
        {"light just warped",
         {0.0, 3.0, 0.0},
         Unit(0.0, -0.6, 0.8),
         Unit(0.0, -0.6 + 0.02 * 0.8, 0.8 + 0.02 * 0.6),
         {0, 0, 0},
         300.0f},
        {"light against the view",
         {5.0, 3.0, 5.0},
         Unit(0.6, -0.2, 0.6),
         Unit(-0.6, 0.25, -0.6),
         {0, 0, 0},
         300.0f},
        {"camera at the box's edge",
         {0.0, 2.0, 95.0},
         Unit(0.0, -0.1, 1.0),
         Unit(0.5, -0.7, 0.1),
         {0, 0, 0},
         100.0f},
        {"box away from the origin",
         {1000.0, 50.0, 1000.0},
         Unit(1.0, -0.2, 0.0),
         Unit(0.1, -1.0, 0.2),
         {1000.0, 0.0, 1000.0},
         200.0f},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to any failure below, since all rows run through the same checks.
        SCOPED_TRACE(c.name);
        float inverseEye[16];
        InverseEye(c.eye, c.view, 0.55, 0.41, 1.0, 50.0, inverseEye);
        Pointer<SphereBV> bound(new SphereBV);
        bound->SetCenter(Floats(c.centre));
        bound->SetRadius(c.radius);
        Pointer<Vector3fArray> points;
        ShadowMapEffect::ComputeFocusedBody(inverseEye, Floats(c.light), bound, points);
        ASSERT_NE(points, nullptr);
        ASSERT_GT(points->GetQuantity(), 0);

        float view[16], projection[16];
        ASSERT_TRUE(ShadowMapEffect::ComputeLightSpaceMatrices(points, Floats(c.eye), Floats(c.view),
                                                               Floats(c.light), view, projection));
        EXPECT_TRUE(AllFinite(view));
        EXPECT_TRUE(AllFinite(projection));
        // View comes first, then projection, in keeping with the row-vector order.
        const ShadowMatrix toMap = ShadowMatrix::FromFloats(view) * ShadowMatrix::FromFloats(projection);
        // Each starts at the opposite end of the range, so that the mapped points have to pull
        // them apart.
        double low = 1.0, high = -1.0;
        for (int i = 0; i < points->GetQuantity(); ++i)
        {
            const Vector3f& p = points->GetData()[i];
            const BodyPoint mapped = toMap.Transform({p.x, p.y, p.z});
            // The three axes share one low and one high. The limits below therefore hold for each
            // axis, but the fill check only asks that some axis comes near each end.
            for (double v : {mapped.x, mapped.y, mapped.z})
            {
                // Needed before the two lines below: fmin and fmax ignore a NaN argument, so a
                // broken point would otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(v));
                low = std::fmin(low, v);
                high = std::fmax(high, v);
            }
        }
        // The slack allows for rounding, as points and matrices are stored as floats.
        EXPECT_GE(low, -1.0 - 1e-3);
        EXPECT_LE(high, 1.0 + 1e-3);
        // The body fills the map rather than a corner of it.
        EXPECT_LT(low, -0.99);
        EXPECT_GT(high, 0.99);
    }
}

TEST_F(ShadowMapEffectTest, NothingToFitGivesIdentityMatricesAndFalse)
{
    Pointer<SphereBV> bound(new SphereBV);
    bound->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    bound->SetRadius(10.0f);
    const Vector3f light(0.0f, -1.0f, 0.0f);
    float view[16], projection[16];

    // A camera far outside the scene box sees nothing of it.
    float inverseEye[16];
    // The scene reaches to z = 10, while this camera stands at z = 500 and looks further out,
    // covering z from 501 to 550.
    InverseEye({0.0, 0.0, 500.0}, {0.0, 0.0, 1.0}, 0.55, 0.41, 1.0, 50.0, inverseEye);
    Pointer<Vector3fArray> points;
    ShadowMapEffect::ComputeFocusedBody(inverseEye, light, bound, points);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetQuantity(), 0);
    EXPECT_FALSE(ShadowMapEffect::ComputeLightSpaceMatrices(
        points, Vector3f(0.0f, 0.0f, 500.0f), Vector3f(0.0f, 0.0f, 1.0f), light, view, projection));
    // The matrices are written even on failure, so a caller who ignores the result still has
    // defined values.
    EXPECT_TRUE(IsIdentity(view));
    EXPECT_TRUE(IsIdentity(projection));

    // Bodies flat on an axis of the light's space: a single point, a line
    // along the light, a sheet edge-on to the light (and to its up axis).
    struct Case
    {
        const char* name;
        Vector3f p[3];
    };
    // The light runs along y. The line varies only in y, and the sheet keeps x at 0, so seen from
    // the light each has no width in at least one direction and cannot be scaled to fill the map.
    const Case flat[] = {
        {"point", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        {"line along the light", {{1, 0, 5}, {1, 2, 5}, {1, 7, 5}}},
        {"sheet along the light", {{0, 0, 5}, {0, 3, 5}, {0, 3, 9}}},
    };
    for (const Case& c : flat)
    {
        SCOPED_TRACE(c.name);
        // The block is given to the array below, and the test does not free it itself.
        auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 3));
        for (int i = 0; i < 3; ++i)
            block[i] = c.p[i];
        Pointer<Vector3fArray> few(new Vector3fArray(3, block, 1));
        // Both matrices still hold the identity from the call before. Spoiling an entry makes sure
        // that this call writes them anew.
        view[0] = projection[0] = 9.0f;
        EXPECT_FALSE(ShadowMapEffect::ComputeLightSpaceMatrices(
            few, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), light, view, projection));
        EXPECT_TRUE(IsIdentity(view));
        EXPECT_TRUE(IsIdentity(projection));
    }
}

TEST_F(ShadowMapEffectTest, OutputArrayIsReusedWhenItHoldsThePoints)
{
    float inverseEye[16];
    InverseEye({0.0, 3.0, 0.0}, Unit(0.0, -0.3, 1.0), 0.55, 0.41, 1.0, 50.0, inverseEye);
    Pointer<SphereBV> bound(new SphereBV);
    bound->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    bound->SetRadius(200.0f);
    // Room for 200 points is more than this set-up yields, so no new array should be needed.
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 200));
    // The allocation is raw memory, so each element is constructed in place before the array takes
    // the block.
    for (int i = 0; i < 200; ++i)
        new (block + i) Vector3f();
    Pointer<Vector3fArray> points(new Vector3fArray(200, block, 1));
    // A bare pointer for comparing addresses; it holds no reference.
    Vector3fArray* held = points;
    ShadowMapEffect::ComputeFocusedBody(inverseEye, Vector3f(0.0f, -1.0f, 0.0f), bound, points);
    EXPECT_EQ(points.Get(), held);
    EXPECT_GT(points->GetQuantity(), 0);
    // The quantity drops from 200 to the number of points written, so it does not tell how much
    // room the block has.
    EXPECT_LT(points->GetQuantity(), 200);
    // Every point lies in the scene box.
    for (int i = 0; i < points->GetQuantity(); ++i)
    {
        // The bound has radius 200 around the origin, so y may run from -200 to 200. Only y is
        // looked at, the axis along which the light points here.
        const Vector3f& p = points->GetData()[i];
        EXPECT_LE(std::fabs(p.y), 200.0f + 1e-3f);
    }
}

} // namespace
