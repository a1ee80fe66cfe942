// The effect passes drawn on the headless targets and compared with their
// reference images, beside hand-written checks of the pixels that show what
// each pass is for: a shadow map darkening its receiver, a mirror image seen
// only inside its plane, a planar shadow darkening each pixel once, and the
// bump and gloss maps.

#include "EffectPassScene.h"
#include "PlanarPassScenes.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/effects/texturemap/GlossMapEffect.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadowState.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace Fm3;
using FmTest::Rgba;

namespace
{

constexpr int Side = 64;

class EffectPassPicture : public FmTest::EffectPassTest, public ::testing::WithParamInterface<GlTarget>
{
protected:
    FmTest::Image Draw(Spatial* root, Camera* camera)
    {
        DrawFrame(root, camera);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return surface->ReadColourBuffer();
    }
};

} // namespace

TEST_P(EffectPassPicture, ShadowMapDarkensTheTrackWhereTheCasterHidesTheLight)
{
    Open(Side, Side, GetParam());
    Pointer<Texture> map(new Texture);
    map->SetRenderTargetFormat(64, 64, 0, 0);
    map->SetCoordinateGeneration(4);
    map->SetApplyMode(2);
    map->SetMinificationFilter(0);
    map->SetMagnificationFilter(0);
    map->SetWrap(3, 3);
    Pointer<Light> light(FmTest::MakeDirectional(Vector3f(0.5f, -1.0f, 0.0f)));
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);
    effect->SetShadowTexture(map);
    effect->SetLight(light);
    effect->SetCasterColor(ColorRGB(0.3f, 0.3f, 0.3f));

    Pointer<Texture> white(FmTest::MakePlainTexture(230, 230, 230));
    Pointer<Texture> red(FmTest::MakePlainTexture(220, 40, 40));
    Pointer<Node> root(new Node(1, 1));
    Pointer<Node> node(new Node(2, 1));
    node->AttachChild(
        FmTest::MakeFloor("trackShape", 0.0f, -6.0f, 6.0f, -6.0f, 6.0f, FmTest::TexturedWith({white})));
    TriMesh* caster =
        FmTest::MakeFloor("caster", 2.0f, -2.0f, 0.0f, -1.0f, 1.0f, FmTest::TexturedWith({red}));
    auto* casts = new ShadowState;
    casts->castsShadow = true;
    caster->SetGlobalState(casts);
    node->AttachChild(caster);
    node->AttachEffect(effect);
    node->SetActiveEffect(effect);
    root->AttachChild(node);
    FmTest::Prepare(root);
    Upload({white, red, map});
    Pointer<Camera> camera(FmTest::MakeTopCamera());

    const FmTest::Image image = Draw(root, camera);

    // The shadow falls 1 to the right of the caster (x from -1 to 1): its
    // visible part, x 0 to 1, is darker than the lit track.
    const int lit = FmTest::Grey(image, 51, 32);
    const int shadowed = FmTest::Grey(image, 36, 32);
    EXPECT_GT(lit, 200);
    EXPECT_LT(shadowed, lit - 60);
    // Outside the shadow's rows the track is lit again.
    EXPECT_GT(FmTest::Grey(image, 36, 44), 200);
    // The caster keeps its own colour.
    EXPECT_TRUE(FmTest::PixelIs(image, 22, 32, Rgba{220, 40, 40, 255}, 2));
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "opengl_shadow_map", 2));
}

TEST_P(EffectPassPicture, ReflectiveFloorShowsTheMirrorImageOnlyInsideThePlane)
{
    Open(Side, Side, GetParam());
    FmTest::ReflectiveFloorScene scene;
    Upload({scene.grey, scene.red});

    const FmTest::Image image = Draw(scene.root, scene.camera);

    // Along the middle column, from the top: background, the object, its
    // mirror image mixed with the floor, the floor alone, background again.
    int object = 0;
    int mirror = 0;
    int lastFloorRow = -1;
    int mirrorOutside = 0;
    for (int y = 0; y < Side; ++y)
    {
        const std::uint8_t* p = image.At(32, y);
        const bool floorColour = p[0] > 40 || p[1] > 40;
        if (p[0] > 200 && p[1] < 60)
            ++object;
        else if (p[0] > p[1] + 40)
            ++mirror;
        if (floorColour)
            lastFloorRow = y;
    }
    EXPECT_GT(object, 5);
    EXPECT_GT(mirror, 3);
    // Below the floor's front edge: only background, though the mirror image
    // would reach further down.
    for (int y = lastFloorRow + 1; y < Side; ++y)
        mirrorOutside += image.At(32, y)[0] > 10;
    EXPECT_LT(lastFloorRow, Side - 4);
    EXPECT_EQ(mirrorOutside, 0);
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "opengl_planar_reflection", 2));
}

TEST_P(EffectPassPicture, PlanarShadowDarkensEachPixelOnce)
{
    Open(Side, Side, GetParam());
    FmTest::PlanarShadowScene scene;
    Upload({scene.white, scene.blue});

    const FmTest::Image image = Draw(scene.root, scene.camera);

    FmTest::PlanarShadowScene::ExpectEachPixelDarkenedOnce(image);
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "opengl_planar_shadow", 2));
}

TEST_P(EffectPassPicture, BumpMapShadesTheBaseTextureByTheNormalMap)
{
    Open(Side, Side, GetParam());
    // Base: a checker; normals: stripes leaning left, flat and leaning right.
    Pointer<Texture> base(FmTest::MakeTexture(Image::RGB8,
                                              [](int x, int y, std::uint8_t* t)
                                              {
                                                  const std::uint8_t c = ((x / 2 + y / 2) % 2) ? 240 : 160;
                                                  t[0] = c;
                                                  t[1] = c;
                                                  t[2] = 200;
                                              }));
    Pointer<Texture> normals(FmTest::MakeTexture(Image::RGB8,
                                                 [](int x, int, std::uint8_t* t)
                                                 {
                                                     const int band = (x / 3) % 3;
                                                     t[0] = band == 0 ? 38 : (band == 1 ? 128 : 218);
                                                     t[1] = 128;
                                                     t[2] = band == 1 ? 255 : 218;
                                                 }));
    normals->SetApplyMode(5);
    const int dot3[Texture::CombineCount] = {6, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0};
    for (int i = 0; i < Texture::CombineCount; ++i)
        normals->SetCombine(i, dot3[i]);
    Pointer<Light> sun(FmTest::MakeDirectional(Vector3f(-0.5f, 0.0f, -1.0f)));
    Pointer<BumpMapEffect> effect(new BumpMapEffect);
    effect->AppendTexture(base);
    effect->AppendTexture(normals);
    effect->SetBumpLight(sun);
    auto* vectors = static_cast<ColorRGB*>(SystemCalls::Allocate(sizeof(ColorRGB) * 4));
    for (int i = 0; i < 4; ++i)
        new (vectors + i) ColorRGB(0.0f, 0.0f, 0.0f);
    effect->SetColorRGBs(new ColorRGBArray(4, vectors, 1));
    Pointer<TriMesh> mesh(FmTest::MakeWall("bumped", -1.0f, 1.0f, -1.0f, 1.0f, -3.0f, effect));
    effect->AppendTextureCoordinates(effect->GetTextureCoordinates(0));
    Pointer<Node> root(new Node(1, 1));
    root->AttachChild(mesh);
    root->AttachLight(sun);
    auto* material = new MaterialState;
    material->diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->ambient = ColorRGBA(0.3f, 0.3f, 0.3f, 1.0f);
    root->SetGlobalState(material);
    FmTest::Prepare(root);
    Upload({base, normals});
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());

    const FmTest::Image image = Draw(root, camera);

    // The quad covers pixels 21 to 42, a texel every 2.7 pixels, a band of
    // normals every three texels: those leaning towards the light (band 0)
    // are brighter than those leaning away (band 2).
    int towards = 0;
    int away = 255 * 3;
    for (int x = 22; x < 42; ++x)
    {
        const int band = ((x - 21) * 8 / 22 / 3) % 3;
        const int value = FmTest::Grey(image, x, 30);
        if (band == 0)
            towards = value > towards ? value : towards;
        else if (band == 2)
            away = value < away ? value : away;
    }
    EXPECT_GT(towards, away + 30);
    EXPECT_LT(FmTest::Grey(image, 2, 2), 5);
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "opengl_bump_map", 2));
}

TEST_P(EffectPassPicture, GlossMapAddsTheSpecularLightWhereTheTextureIsGlossy)
{
    Open(Side, Side, GetParam());
    // Glossy (alpha 1) in the left half of every four texels, matt elsewhere.
    Pointer<Texture> gloss(FmTest::MakeTexture(Image::RGBA8,
                                               [](int x, int, std::uint8_t* t)
                                               {
                                                   t[0] = 60;
                                                   t[1] = 90;
                                                   t[2] = 160;
                                                   t[3] = (x % 4) < 2 ? 255 : 0;
                                               }));
    Pointer<Light> sun(FmTest::MakeDirectional(Vector3f(0.0f, 0.0f, -1.0f)));
    Pointer<GlossMapEffect> effect(new GlossMapEffect);
    effect->AppendTexture(gloss);
    Pointer<TriMesh> mesh(FmTest::MakeWall("glossy", -1.0f, 1.0f, -1.0f, 1.0f, -3.0f, effect));
    Pointer<Node> root(new Node(1, 1));
    root->AttachChild(mesh);
    root->AttachLight(sun);
    auto* material = new MaterialState;
    material->diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    material->ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    material->specular = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
    material->shininess = 10.0f;
    root->SetGlobalState(material);
    FmTest::Prepare(root);
    Upload({gloss});
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());

    const FmTest::Image image = Draw(root, camera);

    // Texel columns are 21.3 / 8 pixels wide: glossy texels show the
    // specular light on top of the lit texture, matt ones the texture alone.
    int glossy = 0;
    int matt = 255 * 3;
    for (int x = 23; x < 42; ++x)
    {
        const int texel = (x - 21) * 8 / 22;
        const int value = FmTest::Grey(image, x, 32);
        if (texel % 4 < 2)
            glossy = value > glossy ? value : glossy;
        else
            matt = value < matt ? value : matt;
    }
    EXPECT_GT(glossy, matt + 40);
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "opengl_gloss_map", 2));
}

INSTANTIATE_TEST_SUITE_P(Headless, EffectPassPicture,
                         ::testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const ::testing::TestParamInfo<GlTarget>& info)
                         { return std::string(FmTest::TargetName(info.param)); });
