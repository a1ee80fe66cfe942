/*
 * Tests a family of effect classes through one shared table and then class by class. The table
 * pairs each class name with its factory, its renderer draw function and the call a
 * RecordingRenderer should log, and the loops over it check creation, drawing, cloning and
 * support. The remaining tests cover what single classes add: their own members in a clone, the
 * bytes they put at the end of their stream record, and links to a camera or light. Loading needs
 * the factories registered, which the fixture does before each test.
 */
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/effects/support/EffectSupport.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/effects/texturemap/DarkMapEffect.h"
#include "engine/effects/texturemap/EnvironmentMapEffect.h"
#include "engine/effects/texturemap/GlossMapEffect.h"
#include "engine/effects/texturemap/LightMapEffect.h"
#include "engine/effects/texturemap/PointSpriteEffect.h"
#include "engine/effects/texturemap/ProjectedTextureEffect.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;
using SceneTesting::ReadAt;
using SceneTesting::RecordOf;

namespace
{

class TextureMapEffectTest : public ::testing::Test
{
protected:
    // Runs before each test, so within one process these registrations are repeated. A class added
    // to Families() needs its line here too, or the registry lookup by name finds nothing.
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        PerspectiveCamera::InitializeFactory();
        TriMesh::InitializeFactory();
        Texture::InitializeFactory();
        FileImageDefinition::InitializeFactory();
        Vector2fArray::InitializeFactory();
        ColorRGBAArray::InitializeFactory();
        VertexColorEffect::InitializeFactory();
        AlphaSpotEffect::InitializeFactory();
        GlossMapEffect::InitializeFactory();
        DarkMapEffect::InitializeFactory();
        LightMapEffect::InitializeFactory();
        EnvironmentMapEffect::InitializeFactory();
        ProjectedTextureEffect::InitializeFactory();
        BumpMapEffect::InitializeFactory();
        PointSpriteEffect::InitializeFactory();
        PlanarReflectionEffect::InitializeFactory();
        PlanarShadowEffect::InitializeFactory();
    }

    // The object loaded back from a stream that holds only the effect.
    template <typename T>
    static Pointer<T> RoundTrip(Effect* effect)
    {
        // The cast down from Effect is unchecked, so T must be the object's real class or one of
        // its bases. The qualified name picks the helper in SceneTesting; unqualified, it would
        // find this member.
        return SceneTesting::RoundTrip(static_cast<T*>(effect));
    }
};

// One row of the table. The draw function is a pointer to a Renderer member, so it can be compared
// for identity and also called on a renderer.
struct Family
{
    const char* name;
    FactoryFunction factory;
    Effect::DrawFunction draw;
    const char* call; // what the recording renderer writes; null for the plain draw
};

const std::vector<Family>& Families()
{
    // Built on the first call and shared by the tests afterwards. Three rows, the dark map, light
    // map and vertex colour effects, use DrawPrimitive and so have no call text.
    static const std::vector<Family> families = {
        {"Fm3.AlphaSpotEffect", &AlphaSpotEffect::Factory, &Renderer::DrawAlphaSpot, "DrawAlphaSpot"},
        {"Fm3.GlossMapEffect", &GlossMapEffect::Factory, &Renderer::DrawGlossMap, "DrawGlossMap"},
        {"Fm3.DarkMapEffect", &DarkMapEffect::Factory, &Renderer::DrawPrimitive, nullptr},
        {"Fm3.LightMapEffect", &LightMapEffect::Factory, &Renderer::DrawPrimitive, nullptr},
        {"Fm3.EnvironmentMapEffect", &EnvironmentMapEffect::Factory, &Renderer::DrawEnvironmentMap,
         "DrawEnvironmentMap"},
        {"Fm3.ProjectedTextureEffect", &ProjectedTextureEffect::Factory, &Renderer::DrawProjectedTexture,
         "DrawProjectedTexture"},
        {"Fm3.BumpMapEffect", &BumpMapEffect::Factory, &Renderer::DrawBumpMap, "DrawBumpMap"},
        {"Fm3.PointSpriteEffect", &PointSpriteEffect::Factory, &Renderer::DrawPointSprite, "DrawPointSprite"},
        {"Fm3.VertexColorEffect", &VertexColorEffect::Factory, &Renderer::DrawPrimitive, nullptr},
        {"Fm3.PlanarReflectionEffect", &PlanarReflectionEffect::Factory, &Renderer::DrawPlanarReflection,
         "DrawPlanarReflection"},
        {"Fm3.PlanarShadowEffect", &PlanarShadowEffect::Factory, &Renderer::DrawPlanarShadow,
         "DrawPlanarShadow"},
    };
    return families;
}

TEST_F(TextureMapEffectTest, EveryFactoryMakesItsClassWithItsDraw)
{
    for (const Family& f : Families())
    {
        // Find gives a pointer to the stored factory, or null for an unknown name, so it has to be
        // tested before it is dereferenced below.
        const FactoryFunction* installed = Object::GetFactoryRegistry()->Find(String(f.name));
        ASSERT_NE(installed, nullptr) << f.name;
        EXPECT_EQ(*installed, f.factory) << f.name;
        Pointer<Object> object(f.factory());
        // The factory returns a plain Object, so the kind is checked before the static_cast, which
        // would not notice a wrong class.
        ASSERT_TRUE(object && object->IsKindOf(Effect::ClassType())) << f.name;
        auto* effect = static_cast<Effect*>(object.Get());
        EXPECT_EQ(std::string(effect->GetType()->GetName()), f.name);
        EXPECT_TRUE(effect->GetDrawFunction() == f.draw) << f.name;
        EXPECT_EQ(effect->GetTextureCount(), 0) << f.name;
        // The qualified call bypasses virtual dispatch and gives the size counted by Effect alone.
        // The class's own answer may add to that but must not fall below it.
        EXPECT_GE(effect->GetMemorySize(), effect->Effect::GetMemorySize()) << f.name;
    }
}

TEST_F(TextureMapEffectTest, EachDrawThunkReachesItsRendererOperationWithoutArguments)
{
    for (const Family& f : Families())
    {
        Pointer<Object> object(f.factory());
        auto* effect = static_cast<Effect*>(object.Get());
        // A fresh renderer for each row keeps earlier calls out of the log, which is compared as a
        // whole: exactly one entry, such as "DrawAlphaSpot()".
        RecordingRenderer renderer;
        (renderer.*(effect->GetDrawFunction()))();
        // For rows without call text the log is not examined; only the identity of the draw
        // function is checked.
        if (f.call)
            EXPECT_EQ(renderer.calls, (std::vector<std::string>{std::string(f.call) + "()"})) << f.name;
        else
            EXPECT_TRUE(effect->GetDrawFunction() == &Renderer::DrawPrimitive) << f.name;
    }
}

TEST_F(TextureMapEffectTest, CloneGivesTheSameClassWithTheSameData)
{
    // One texture and one coordinate array serve all rows. The clone is compared by address, so it
    // must refer to these same objects instead of duplicating them.
    Pointer<Texture> texture(new Texture);
    Pointer<Vector2fArray> coordinates(new Vector2fArray);
    for (const Family& f : Families())
    {
        Pointer<Object> object(f.factory());
        auto* effect = static_cast<Effect*>(object.Get());
        // A new effect starts without textures, so this one lands at index 0, where the clone is
        // checked.
        effect->AppendTexture(texture);
        effect->AppendTextureCoordinates(coordinates);
        Pointer<Effect> copy(effect->Clone());
        ASSERT_TRUE(copy) << f.name;
        EXPECT_EQ(copy->GetType(), effect->GetType()) << f.name;
        EXPECT_TRUE(copy->GetDrawFunction() == f.draw) << f.name;
        EXPECT_EQ(copy->GetTexture(0), texture.Get()) << f.name;
        EXPECT_EQ(copy->GetTextureCoordinates(0), coordinates.Get()) << f.name;
    }
}

TEST_F(TextureMapEffectTest, CloneCopiesTheMembersOfEachClass)
{
    Pointer<AlphaSpotEffect> spot(new AlphaSpotEffect);
    spot->SetSpotScale(Vector3f(1.0f, 2.0f, 3.0f));
    spot->SetSpotOffset(Vector3f(4.0f, 5.0f, 6.0f));
    Pointer<Effect> spotCopy(spot->Clone());
    EXPECT_EQ(static_cast<AlphaSpotEffect*>(spotCopy.Get())->GetSpotScale(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(static_cast<AlphaSpotEffect*>(spotCopy.Get())->GetSpotOffset(), Vector3f(4.0f, 5.0f, 6.0f));

    // Parameter 6 is the last of seven, so a copy that stops early would miss it. Parameter 1 is
    // left alone and must still hold its default of 100 in the clone.
    Pointer<PointSpriteEffect> sprite(new PointSpriteEffect);
    sprite->SetSpriteParameter(6, 7.5f);
    Pointer<Effect> spriteCopy(sprite->Clone());
    EXPECT_EQ(static_cast<PointSpriteEffect*>(spriteCopy.Get())->GetSpriteParameter(6), 7.5f);
    EXPECT_EQ(static_cast<PointSpriteEffect*>(spriteCopy.Get())->GetSpriteParameter(1), 100.0f);

    // The projector, like the light further down, is shared: original and clone point to the same
    // object.
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    Pointer<ProjectedTextureEffect> projected(new ProjectedTextureEffect);
    projected->SetProjector(camera);
    Pointer<Effect> projectedCopy(projected->Clone());
    EXPECT_EQ(static_cast<ProjectedTextureEffect*>(projectedCopy.Get())->GetProjector(), camera.Get());

    Pointer<Light> light(new Light(Light::Point));
    Pointer<BumpMapEffect> bump(new BumpMapEffect);
    bump->SetBumpLight(light);
    Pointer<Effect> bumpCopy(bump->Clone());
    EXPECT_EQ(static_cast<BumpMapEffect*>(bumpCopy.Get())->GetBumpLight(), light.Get());
}

TEST_F(TextureMapEffectTest, TheAlphaSpotHoldsOneModulatingTextureWithGeneratedCoordinates)
{
    Pointer<FileImageDefinition> image(
        new FileImageDefinition(String("textures\\alphaspot.png"), String("")));
    Pointer<AlphaSpotEffect> spot(new AlphaSpotEffect(image, 0.25f, 0.5f, 0.75f));
    ASSERT_EQ(spot->GetTextureCount(), 1);
    Texture* texture = spot->GetTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImage().Get(), image.Get());
    EXPECT_EQ(texture->GetApplyMode(), 2);
    EXPECT_EQ(texture->GetCoordinateGeneration(), 3);
    // The filter settings stay the texture's defaults.
    Pointer<Texture> plain(new Texture);
    // Compared with a freshly made texture instead of fixed numbers, so the test still holds if
    // the defaults change.
    EXPECT_EQ(texture->GetMagnificationFilter(), plain->GetMagnificationFilter());
    EXPECT_EQ(texture->GetMinificationFilter(), plain->GetMinificationFilter());
    EXPECT_EQ(texture->GetWrapS(), plain->GetWrapS());
    // The coordinate list has one entry, and that entry is null: the slot for texture 0 exists,
    // but no array fills it. A count of 0 would fail here.
    ASSERT_EQ(spot->GetTextureCoordinateCount(), 1);
    EXPECT_EQ(spot->GetTextureCoordinates(0), nullptr);
    EXPECT_EQ(spot->GetSpotScale(), Vector3f(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(spot->GetSpotOffset(), Vector3f::ZERO);
    EXPECT_TRUE(spot->GetDrawFunction() == &Renderer::DrawAlphaSpot);
}

TEST_F(TextureMapEffectTest, TheRunningRenderersSupportOnlyTheAlphaSpotAmongTheseEffects)
{
    // The limits are left as constructed and the effects come straight from their factories
    // without textures, so the result holds for that state only.
    EffectSupportLimits limits;
    for (const Family& f : Families())
    {
        Pointer<Object> object(f.factory());
        const bool spot = std::string(f.name) == "Fm3.AlphaSpotEffect";
        EXPECT_EQ(IsEffectSupported(limits, static_cast<Effect*>(object.Get())), spot) << f.name;
    }
}

TEST_F(TextureMapEffectTest, TheAlphaSpotStreamsTheScaleBeforeTheOffset)
{
    Pointer<AlphaSpotEffect> spot(new AlphaSpotEffect);
    spot->SetSpotScale(Vector3f(1.0f, 2.0f, 3.0f));
    spot->SetSpotOffset(Vector3f(4.0f, 5.0f, 6.0f));
    const std::string record = RecordOf(spot);
    // Guards the subtraction below: size_t is unsigned, so a shorter record would wrap around to a
    // huge offset.
    ASSERT_GE(record.size(), 24u);
    // The class's own data are the last 24 bytes, six floats of 4 bytes, whatever the base classes
    // write before them. Scale fills the first three and offset the rest; for i = 3 the read is at
    // own + 12 and must give 4, the x of the offset.
    const std::size_t own = record.size() - 24;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadAt<float>(record, own + 4 * static_cast<std::size_t>(i)), static_cast<float>(i + 1))
            << i;
    Pointer<AlphaSpotEffect> back = RoundTrip<AlphaSpotEffect>(spot);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetSpotScale(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back->GetSpotOffset(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(back->GetDrawFunction() == &Renderer::DrawAlphaSpot);
}

TEST_F(TextureMapEffectTest, APointSpriteFromItsFactoryWritesItsDefaults)
{
    Pointer<Object> sprite(PointSpriteEffect::Factory());
    const std::string record = RecordOf(sprite);
    ASSERT_GE(record.size(), 28u);
    // Seven floats take 28 bytes at the end of the record, in parameter order: index 1 holds 100
    // and index 2 holds 20.
    const float expected[7] = {1.0f, 100.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const std::size_t own = record.size() - 28;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ReadAt<float>(record, own + 4 * static_cast<std::size_t>(i)), expected[i]) << i;
    // Changing one parameter shows that the loaded value comes from the stream and not from the
    // defaults, while its neighbour at index 2 must stay at 20.
    static_cast<PointSpriteEffect*>(sprite.Get())->SetSpriteParameter(3, -2.0f);
    Pointer<PointSpriteEffect> back = RoundTrip<PointSpriteEffect>(static_cast<Effect*>(sprite.Get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetSpriteParameter(3), -2.0f);
    EXPECT_EQ(back->GetSpriteParameter(2), 20.0f);
}

TEST_F(TextureMapEffectTest, ProjectorAndLightAreLinkedOrStayNull)
{
    Pointer<ProjectedTextureEffect> bare(new ProjectedTextureEffect);
    const std::string record = RecordOf(bare);
    ASSERT_GE(record.size(), 4u);
    // The projector link is the last 4 bytes of the record, and a missing projector is written as
    // 0.
    EXPECT_EQ(ReadAt<std::uint32_t>(record, record.size() - 4), 0u);
    Pointer<ProjectedTextureEffect> bareBack = RoundTrip<ProjectedTextureEffect>(bare);
    ASSERT_TRUE(bareBack);
    EXPECT_EQ(bareBack->GetProjector(), nullptr);

    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetName("projector");
    Pointer<ProjectedTextureEffect> projected(new ProjectedTextureEffect);
    projected->SetProjector(camera);
    // The search by name starts at the effect and has to go on into its projector to find the
    // camera.
    EXPECT_EQ(projected->FindObjectNamed(String("projector")), camera.Get());
    // The link brings the camera into the stream as well, so loading also needs the
    // PerspectiveCamera factory. The loaded camera is recognised by its name, not its address.
    Pointer<ProjectedTextureEffect> projectedBack = RoundTrip<ProjectedTextureEffect>(projected);
    ASSERT_TRUE(projectedBack && projectedBack->GetProjector());
    EXPECT_EQ(projectedBack->GetProjector()->GetName(), String("projector"));

    Pointer<Light> light(new Light(Light::Spot));
    light->SetName("sun");
    Pointer<BumpMapEffect> bump(new BumpMapEffect);
    bump->SetBumpLight(light);
    Array<Object*> found;
    // This search gathers all matches, so a quantity of 1 also shows that the light is not
    // reported twice.
    bump->CollectObjectsNamed(String("sun"), found);
    EXPECT_EQ(found.GetQuantity(), 1);
    Pointer<BumpMapEffect> bumpBack = RoundTrip<BumpMapEffect>(bump);
    ASSERT_TRUE(bumpBack && bumpBack->GetBumpLight());
    // Checks a value of the light itself, so a link to a newly made light of another type would
    // not pass.
    EXPECT_EQ(bumpBack->GetBumpLight()->GetLightType(), Light::Spot);
}

} // namespace
