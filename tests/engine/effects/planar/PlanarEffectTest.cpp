/*
 * Checks the planar reflection and shadow effects, which hold a list of planes with a value for
 * each and, for shadows, a light as projector. Cloning and copying must share the planes and
 * lights but carry over the values, and a save followed by a load must bring back the counts,
 * links and values in order. Some tests also read or change the saved bytes directly, so they
 * depend on the exact layout: the count comes first in an effect's own part, then the values, then
 * the links.
 */
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Fm3;
using SceneTesting::ReadAt;
using SceneTesting::RecordOf;

namespace
{

// The test framework runs SetUp before each test, so these registrations are repeated within one
// run and have to tolerate that.
class PlanarEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        TriMesh::InitializeFactory();
        PlanarReflectionEffect::InitializeFactory();
        PlanarShadowEffect::InitializeFactory();
    }

    // Returns a new mesh that no Pointer holds yet. The caller has to hand it to a Pointer or to
    // an effect, which then keeps it alive.
    static TriMesh* Plane(const char* name)
    {
        TriMesh* mesh = new TriMesh;
        mesh->SetName(name);
        return mesh;
    }
};

TEST_F(PlanarEffectTest, ACloneSharesThePlanesAndCopiesTheirValues)
{
    Pointer<PlanarReflectionEffect> reflection(new PlanarReflectionEffect(2));
    Pointer<TriMesh> floor(Plane("floor"));
    Pointer<TriMesh> wall(Plane("wall"));
    reflection->SetPlane(0, floor);
    reflection->SetPlane(1, wall);
    reflection->SetReflectance(0, 0.25f);
    reflection->SetReflectance(1, 0.75f);
    Pointer<Effect> copy(reflection->Clone());
    // The type is compared before the static_cast below, which does no check of its own.
    ASSERT_TRUE(copy && copy->GetType() == reflection->GetType());
    auto* reflectionCopy = static_cast<PlanarReflectionEffect*>(copy.Get());
    ASSERT_EQ(reflectionCopy->GetPlaneCount(), 2);
    // Comparing addresses shows that the clone refers to the same mesh. A copied mesh with an
    // equal name would fail here.
    EXPECT_EQ(reflectionCopy->GetPlane(0), floor.Get());
    EXPECT_EQ(reflectionCopy->GetPlane(1), wall.Get());
    EXPECT_EQ(reflectionCopy->GetReflectance(0), 0.25f);
    EXPECT_EQ(reflectionCopy->GetReflectance(1), 0.75f);
    EXPECT_TRUE(reflectionCopy->GetDrawFunction() == &Renderer::DrawPlanarReflection);

    Pointer<PlanarShadowEffect> shadow(new PlanarShadowEffect(1));
    // Read before any colour is set: a new plane's shadow starts with alpha 0.
    EXPECT_EQ(shadow->GetShadowColor(0).a, 0.0f);
    Pointer<Light> sun(new Light(Light::Directional));
    shadow->SetPlane(0, floor);
    shadow->SetProjector(0, sun);
    shadow->SetShadowColor(0, ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    Pointer<Effect> shadowCopy(shadow->Clone());
    ASSERT_TRUE(shadowCopy && shadowCopy->GetType() == shadow->GetType());
    auto* back = static_cast<PlanarShadowEffect*>(shadowCopy.Get());
    ASSERT_EQ(back->GetPlaneCount(), 1);
    EXPECT_EQ(back->GetPlane(0), floor.Get());
    EXPECT_EQ(back->GetProjector(0), sun.Get());
    EXPECT_EQ(back->GetShadowColor(0).b, 0.3f);

    // Copying into an effect made by the factory gives it the planes.
    Pointer<PlanarReflectionEffect> target(new PlanarReflectionEffect);
    // The target begins with no planes, so the copy has to resize its lists to 2 before it can
    // fill them.
    reflection->CopyTo(target);
    ASSERT_EQ(target->GetPlaneCount(), 2);
    EXPECT_EQ(target->GetPlane(1), wall.Get());
}

TEST_F(PlanarEffectTest, AnEffectWithoutPlanesSavesOnlyTheCount)
{
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    Pointer<Effect> effects[] = {new PlanarReflectionEffect, new PlanarShadowEffect};
    for (const Pointer<Effect>& effect : effects)
    {
        // With the base class size taken away, only the 32-bit count is left.
        EXPECT_EQ(effect->GetStreamSize(version) - effect->Effect::GetStreamSize(version), 4);
        const std::string record = RecordOf(effect);
        ASSERT_GE(record.size(), 4u);
        // The base class fields come first in the record, so with no planes the count is its last
        // four bytes.
        EXPECT_EQ(ReadAt<std::int32_t>(record, record.size() - 4), 0);
        Pointer<Effect> back = SceneTesting::RoundTrip(effect.Get());
        ASSERT_TRUE(back && back->GetType() == effect->GetType());
    }
    Pointer<PlanarShadowEffect> shadow = SceneTesting::RoundTrip(new PlanarShadowEffect);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->GetPlaneCount(), 0);
    // Index 0 is already out of range with no planes, and the getter answers null for it.
    EXPECT_EQ(shadow->GetPlane(0), nullptr);
}

TEST_F(PlanarEffectTest, PlanesLightsAndValuesComeBackInTheirOrder)
{
    Pointer<PlanarShadowEffect> shadow(new PlanarShadowEffect(2));
    const char* planes[] = {"floor", "wall"};
    const char* lights[] = {"sun", "lamp"};
    for (int i = 0; i < 2; ++i)
    {
        // The names identify the objects after loading, because the load makes new ones and
        // addresses can no longer be compared.
        shadow->SetPlane(i, Plane(planes[i]));
        Light* light = new Light(i == 0 ? Light::Directional : Light::Point);
        light->SetName(lights[i]);
        shadow->SetProjector(i, light);
        // Adding the index gives each plane its own colour, so mixed-up entries would be noticed:
        // the alphas are 0.4 and 1.4.
        const float f = static_cast<float>(i);
        shadow->SetShadowColor(i, ColorRGBA(0.1f + f, 0.2f + f, 0.3f + f, 0.4f + f));
    }
    // The search by name reaches the projectors, so a light held only by this effect can still be
    // found.
    EXPECT_EQ(shadow->FindObjectNamed(String("lamp")), shadow->GetProjector(1));
    // The colours come right after the count.
    const std::string record = RecordOf(shadow);
    // The effect's own part is 52 bytes: 4 for the count, 2 * 16 for the colours and 2 * 2 * 4 for
    // the plane and light links.
    ASSERT_GE(record.size(), 52u);
    const std::size_t own = record.size() - 52;
    EXPECT_EQ(ReadAt<std::int32_t>(record, own), 2);
    EXPECT_EQ(ReadAt<float>(record, own + 4), 0.1f);
    // Skips the count (4), the first colour (16) and three floats of the second (12) to reach the
    // second alpha, 0.4 + 1.
    EXPECT_EQ(ReadAt<float>(record, own + 4 + 16 + 12), 1.4f);

    Pointer<PlanarShadowEffect> back = SceneTesting::RoundTrip(shadow.Get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetPlaneCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(back->GetPlane(i) && back->GetProjector(i)) << i;
        EXPECT_EQ(back->GetPlane(i)->GetName(), String(planes[i]));
        EXPECT_EQ(back->GetProjector(i)->GetName(), String(lights[i]));
        EXPECT_EQ(back->GetShadowColor(i).r, shadow->GetShadowColor(i).r);
        EXPECT_EQ(back->GetShadowColor(i).a, shadow->GetShadowColor(i).a);
    }

    Pointer<PlanarReflectionEffect> reflection(new PlanarReflectionEffect(2));
    // Plane 1 is left unset on purpose: its null link has to come back as null, and its
    // reflectance of 0.125 must still belong to index 1.
    reflection->SetPlane(0, Plane("floor"));
    reflection->SetReflectance(0, 0.5f);
    reflection->SetReflectance(1, 0.125f);
    Pointer<PlanarReflectionEffect> mirror = SceneTesting::RoundTrip(reflection.Get());
    ASSERT_TRUE(mirror);
    ASSERT_EQ(mirror->GetPlaneCount(), 2);
    ASSERT_TRUE(mirror->GetPlane(0));
    EXPECT_EQ(mirror->GetPlane(0)->GetName(), String("floor"));
    EXPECT_EQ(mirror->GetPlane(1), nullptr);
    EXPECT_EQ(mirror->GetReflectance(0), 0.5f);
    EXPECT_EQ(mirror->GetReflectance(1), 0.125f);
}

TEST_F(PlanarEffectTest, ACountBeyondTheStreamFailsTheLoad)
{
    Pointer<PlanarShadowEffect> shadow(new PlanarShadowEffect);
    std::string bytes = SceneTesting::SaveObject(shadow);
    const std::string record = RecordOf(shadow);
    // The saved bytes hold more than this record, so its place is found by searching for its
    // content.
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // Overwrites the count, the record's last four bytes, with a million. At 24 bytes a plane that
    // asks for 24,000,000 bytes, far more than the stream holds, so the load has to give null.
    SceneTesting::WriteAt<std::int32_t>(bytes, at + record.size() - 4, 1000000);
    EXPECT_FALSE(SceneTesting::LoadObject(bytes));
}

} // namespace
