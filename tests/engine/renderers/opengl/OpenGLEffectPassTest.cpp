// The two-pass effects (bump and gloss maps) and the subtree effects on a
// real context, through the recording renderer; the matrices of the passes.

#include "EffectPassScene.h"

#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/effects/texturemap/EnvironmentMapEffect.h"
#include "engine/effects/texturemap/GlossMapEffect.h"
#include "engine/effects/texturemap/PointSpriteEffect.h"
#include "engine/effects/texturemap/ProjectedTextureEffect.h"
#include "engine/renderers/common/MeshPlane.h"
#include "engine/renderers/opengl/GlPassMatrices.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/camera/Light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <new>
#include <string>
#include <vector>

using namespace Fm3;
using FmTest::DrawRecord;
using FmTest::EffectPassTest;

namespace
{

// The calls of the list that match one of the names, in order.
std::vector<std::string> Only(const std::vector<std::string>& calls,
                              std::initializer_list<const char*> prefixes)
{
    // A prefix must match from the first character, so "EnableTexture" does not pick up
    // "DisableTexture(0,0)". A prefix with its arguments, such as "EnableTexture(0,1)", narrows
    // the choice to that one call.
    std::vector<std::string> kept;
    for (const std::string& call : calls)
    {
        for (const char* prefix : prefixes)
        {
            if (call.rfind(prefix, 0) == 0)
            {
                kept.push_back(call);
                // A call that matches two of the prefixes is still kept once.
                break;
            }
        }
    }
    return kept;
}

Light* MakeSun()
{
    auto* light = new Light(Light::Directional);
    light->SetDirection(Vector3f(0.0f, 0.0f, -1.0f));
    light->UpdateTransformsAndBounds(-DBL_MAX, true);
    return light;
}

// A quad facing the identity camera at depth z.
TriMesh* MakeFacing(const char* name, float z, Effect* effect)
{
    // The corners run counter-clockwise as seen from +z, so the front of the quad faces the camera
    // that looks along -z.
    return FmTest::MakeQuads(
        name, {Vector3f(-1, -1, z), Vector3f(1, -1, z), Vector3f(1, 1, z), Vector3f(-1, 1, z)}, true, effect);
}

// Adds nothing to the base fixture; it gives the bump and gloss tests a suite name of their own.
class TwoPassEffects : public EffectPassTest
{
};

class SubtreeEffects : public EffectPassTest
{
};

} // namespace

// One frame is drawn and checked twice over: the filtered call list shows the order in which state
// changes, and the draw records show what OpenGL had set at each draw. Two more frames then follow
// with the light vectors in a buffer object.
TEST_F(TwoPassEffects, BumpMapDotsTheNormalMapThenMultipliesTheLitTexturesIn)
{
    Open(32, 32);
    Pointer<Texture> base(FmTest::MakePlainTexture(200, 150, 100));
    Pointer<Texture> normals(FmTest::MakePlainTexture(128, 128, 255));
    Pointer<Texture> detail(FmTest::MakePlainTexture(255, 255, 128));
    Pointer<Light> sun(MakeSun());
    Pointer<BumpMapEffect> effect(new BumpMapEffect);
    // The order of appending fixes the indices in the expected calls: base 0, normal map 1, detail
    // 2. EnableTexture(1,2) therefore puts the detail texture on unit 1.
    effect->AppendTexture(base);
    effect->AppendTexture(normals);
    effect->AppendTexture(detail);
    effect->SetBumpLight(sun);
    // The memory is raw, so each colour is constructed in place, one for each corner of the quad.
    // They start at zero, which shows that the values checked after the frame were computed while
    // drawing.
    auto* vectors = static_cast<ColorRGB*>(SystemCalls::Allocate(sizeof(ColorRGB) * 4));
    for (int i = 0; i < 4; ++i)
        new (vectors + i) ColorRGB(0.0f, 0.0f, 0.0f);
    effect->SetColorRGBs(new ColorRGBArray(4, vectors, 1));
    Pointer<TriMesh> mesh(MakeFacing("bumped", -3.0f, effect));
    // Coordinate set 0 can be read once the mesh has been made with the effect. Appending it twice
    // gives the normal map and the detail texture the same coordinates as the base.
    effect->AppendTextureCoordinates(effect->GetTextureCoordinates(0));
    effect->AppendTextureCoordinates(effect->GetTextureCoordinates(0));
    Pointer<Node> root(new Node(1, 1));
    root->AttachChild(mesh);
    root->AttachLight(sun);
    FmTest::Prepare(root);
    Upload({base, normals, detail});
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());
    // Drops what was recorded during the setup, so that the expected list starts with the frame
    // itself.
    renderer->Clear();

    DrawFrame(root, camera);

    // The normal map goes on first, with no lighting call before it. Lighting and the two other
    // textures follow for the second draw, and the textures are taken off before lighting and the
    // alpha state are reset.
    const std::vector<std::string> expected = {
        "EnableTexture(0,1)",  "EnableLighting(7)",   "EnableTexture(0,0)", "EnableTexture(1,2)",
        "DisableTexture(0,0)", "DisableTexture(1,2)", "DisableLighting",    "SetAlphaState"};
    EXPECT_EQ(Only(renderer->calls,
                   {"EnableTexture", "DisableTexture", "EnableLighting", "DisableLighting", "SetAlphaState"}),
              expected);
    const std::vector<DrawRecord> draws = renderer->DrawsOf("bumped");
    // An assertion that stops the test, because the lines below index both draws.
    ASSERT_EQ(draws.size(), 2u);
    GLuint names[3] = {};
    // The draw records hold OpenGL texture names, so the names of the three textures are fetched
    // from the manager for comparison.
    manager->GetResourceId(base, 4, &names[0]);
    manager->GetResourceId(normals, 4, &names[1]);
    manager->GetResourceId(detail, 4, &names[2]);
    // The light vectors times the normal map, unlit.
    EXPECT_EQ(draws[0].unitTexture[0], static_cast<GLint>(names[1]));
    EXPECT_FALSE(draws[0].unitEnabled[1]);
    EXPECT_FALSE(draws[0].lighting);
    // The lit base and detail textures multiplied into it.
    EXPECT_TRUE(draws[1].blend);
    // With these factors the result is source times destination: a lit texel of 0.8 over a stored
    // 0.5 gives 0.4.
    EXPECT_EQ(draws[1].blendSource, GL_DST_COLOR);
    EXPECT_EQ(draws[1].blendDestination, GL_ZERO);
    EXPECT_TRUE(draws[1].lighting);
    EXPECT_EQ(draws[1].unitTexture[0], static_cast<GLint>(names[0]));
    EXPECT_EQ(draws[1].unitTexture[1], static_cast<GLint>(names[2]));
    // The light shines along -z onto a quad facing +z: straight on.
    const ColorRGB vector = effect->GetColorRGBs()->GetData()[0];
    // Components from -1 to 1 are packed into 0 to 1 as (v + 1) / 2. The vector towards the light
    // is (0, 0, 1), so blue is (1 + 1) / 2 = 1.
    EXPECT_NEAR(vector.b, 1.0f, 1e-3f);
    // The default alpha state again.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The vectors are not yet kept in a buffer object here, so there must be nothing to release.
    EXPECT_EQ(std::count(renderer->calls.begin(), renderer->calls.end(), "ReleaseColorRGBArray"), 0);

    // Vectors kept in a buffer object: dropped before each new computation,
    // so that the light's new direction reaches the buffer.
    effect->GetColorRGBs()->SetUsage(2);
    // This frame comes before the log is cleared: it draws once with the new usage, so that the
    // next frame finds a buffer to drop.
    DrawFrame(root, camera);
    // The new direction still has unit length: 0.36 + 0.64 = 1.
    sun->SetDirection(Vector3f(0.0f, -0.6f, -0.8f));
    sun->UpdateTransformsAndBounds(-DBL_MAX, true);
    renderer->Clear();
    DrawFrame(root, camera);
    ASSERT_FALSE(renderer->calls.empty());
    // The comparison covers order as well as number: one release, and it comes before the normal
    // map is enabled for the draw. A release after that point would fail here.
    EXPECT_EQ(Only(renderer->calls, {"ReleaseColorRGBArray", "EnableTexture(0,1)"}),
              (std::vector<std::string>{"ReleaseColorRGBArray", "EnableTexture(0,1)"}));
    // The vector towards the light now has z = 0.8, packed as (0.8 + 1) / 2 = 0.9. A value still
    // at 1 would mean that the old direction was kept.
    EXPECT_NEAR(effect->GetColorRGBs()->GetData()[0].b, 0.9f, 1e-3f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The specular light is drawn without a texture first, because the second draw needs it in the
// frame buffer, where the texture's alpha can scale it.
TEST_F(TwoPassEffects, GlossMapDrawsTheSpecularLightThenTheLitTextureBlendedByItsAlpha)
{
    Open(32, 32);
    Pointer<Texture> gloss(FmTest::MakeTexture(Image::RGBA8,
                                               [](int x, int, std::uint8_t* t)
                                               {
                                                   t[0] = 90;
                                                   t[1] = 120;
                                                   t[2] = 200;
                                                   // Alpha is the gloss: full in the first four texel
                                                   // columns, none in the others.
                                                   t[3] = x < 4 ? 255 : 0;
                                               }));
    Pointer<Light> sun(MakeSun());
    Pointer<GlossMapEffect> effect(new GlossMapEffect);
    effect->AppendTexture(gloss);
    Pointer<TriMesh> mesh(MakeFacing("glossy", -3.0f, effect));
    Pointer<Node> root(new Node(1, 1));
    root->AttachChild(mesh);
    root->AttachLight(sun);
    FmTest::Prepare(root);
    Upload({gloss});
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());
    renderer->Clear();

    DrawFrame(root, camera);

    // Lighting is enabled twice with different arguments, once for each draw, and the texture goes
    // on only after the second call. Both are undone before the alpha state is reset.
    const std::vector<std::string> expected = {"EnableLighting(4)",  "EnableLighting(3)",
                                               "EnableTexture(0,0)", "DisableTexture(0,0)",
                                               "DisableLighting",    "SetAlphaState"};
    EXPECT_EQ(Only(renderer->calls,
                   {"EnableTexture", "DisableTexture", "EnableLighting", "DisableLighting", "SetAlphaState"}),
              expected);
    const std::vector<DrawRecord> draws = renderer->DrawsOf("glossy");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FALSE(draws[0].unitEnabled[0]);
    EXPECT_TRUE(draws[0].lighting);
    EXPECT_TRUE(draws[1].blend);
    // The result is source + source alpha * destination. With 0.4 of specular light stored and a
    // lit texel of 0.3, alpha 1 gives 0.7 and alpha 0 leaves 0.3.
    EXPECT_EQ(draws[1].blendSource, GL_ONE);
    EXPECT_EQ(draws[1].blendDestination, GL_SRC_ALPHA);
    EXPECT_TRUE(draws[1].unitEnabled[0]);
    GLuint name = 0;
    manager->GetResourceId(gloss, 4, &name);
    EXPECT_EQ(draws[1].unitTexture[0], static_cast<GLint>(name));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// For each kind of node effect the same small tree is built anew and drawn for one frame. The draw
// records then tell whether a geometry was drawn twice or missed the added texture.
TEST_F(SubtreeEffects, NodeEffectsDrawTheSubtreeOnceWithTheirTexturesAfterEachGeometrysOwn)
{
    Open(32, 32);
    struct Case
    {
        const char* name;
        // A function rather than a finished effect, so that an effect is created when its case
        // runs. Lambdas without captures convert to this pointer type.
        Effect* (*make)();
    };
    const Case cases[] = {
        {"EnvironmentMap", [] { return static_cast<Effect*>(new EnvironmentMapEffect); }},
        {"ProjectedTexture", [] { return static_cast<Effect*>(new ProjectedTextureEffect); }},
        {"AlphaSpot", [] { return static_cast<Effect*>(new AlphaSpotEffect); }},
        {"PointSprite", [] { return static_cast<Effect*>(new PointSpriteEffect); }},
    };
    Pointer<Texture> own(FmTest::MakePlainTexture(255, 255, 255));
    Pointer<Texture> added(FmTest::MakePlainTexture(128, 128, 128));
    Upload({own, added});
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer->Clear();
        Pointer<Effect> effect(c.make());
        effect->AppendTexture(added);
        // Under the effect's node: a geometry, a node with an effect of its
        // own, and one more geometry after it.
        Pointer<Node> root(new Node(1, 1));
        Pointer<Node> node(new Node(3, 1));
        node->AttachChild(MakeFacing("first", -3.0f, FmTest::TexturedWith({own})));
        Pointer<Node> inner(new Node(1, 1));
        // This effect gets no texture; it is there to interrupt the outer effect halfway through
        // the subtree.
        Pointer<AlphaSpotEffect> innerEffect(new AlphaSpotEffect);
        inner->AttachChild(MakeFacing("inner", -3.5f, FmTest::TexturedWith({own})));
        inner->SetActiveEffect(innerEffect);
        node->AttachChild(inner);
        node->AttachChild(MakeFacing("last", -4.0f, FmTest::TexturedWith({own})));
        node->AttachEffect(effect);
        node->SetActiveEffect(effect);
        root->AttachChild(node);
        FmTest::Prepare(root);

        DrawFrame(root, camera);

        // "last" is drawn after the inner node, so it shows that the outer effect still applies
        // once the inner one is done.
        for (const char* name : {"first", "last"})
        {
            const std::vector<DrawRecord> draws = renderer->DrawsOf(name);
            ASSERT_EQ(draws.size(), 1u) << name;
            EXPECT_TRUE(draws[0].unitEnabled[0]) << name;
            // Unit 0 holds the geometry's own texture, which pushes the node effect's texture to
            // unit 1.
            EXPECT_TRUE(draws[0].unitEnabled[1]) << name << " lacks the node effect's texture";
        }
        EXPECT_EQ(renderer->DrawsOf("inner").size(), 1u);
        // Drawing must leave the scene as it was: both nodes keep their active effects, and the
        // outer node's list of effects has not grown.
        EXPECT_EQ(node->GetActiveEffect(), effect.Get());
        EXPECT_EQ(inner->GetActiveEffect(), innerEffect.Get());
        EXPECT_EQ(node->GetEffectCount(), 1);
    }
}

TEST_F(SubtreeEffects, AnEffectOfASingleGeometryDrawsItOnce)
{
    Open(32, 32);
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());
    for (Effect* raw :
         {static_cast<Effect*>(new AlphaSpotEffect), static_cast<Effect*>(new PointSpriteEffect),
          static_cast<Effect*>(new EnvironmentMapEffect)})
    {
        // The list holds raw pointers; each effect is taken into a Pointer as its turn comes,
        // before anything else uses it.
        Pointer<Effect> effect(raw);
        renderer->Clear();
        // Inside another node effect's subtree: drawing "the node" again
        // would never end.
        Pointer<Node> root(new Node(1, 1));
        Pointer<Node> node(new Node(1, 1));
        // The effect under test belongs to the geometry, while the node above has a different one
        // active, so the two kinds of handling meet in one draw.
        node->AttachChild(MakeFacing("single", -3.0f, effect));
        Pointer<EnvironmentMapEffect> outer(new EnvironmentMapEffect);
        node->SetActiveEffect(outer);
        root->AttachChild(node);
        FmTest::Prepare(root);

        DrawFrame(root, camera);

        // Exactly one: none would mean that the geometry was skipped, two that both effects drew
        // it.
        EXPECT_EQ(renderer->DrawsOf("single").size(), 1u);
    }
}

TEST(GlPassMatricesTest, InverseTimesMatrixIsTheIdentityAndSingularMatricesAreRefused)
{
    // Entries 5 and 10, both on the diagonal, are zero although the matrix can be inverted. An
    // elimination that never swaps rows would divide by zero here.
    const GLfloat m[16] = {2, 0, 0, 0, 0, 0, -3, 0, 0, 0.5f, 0, 0, 4, -1, 7, 1};
    GLfloat inverse[16];
    ASSERT_TRUE(GlPassMatrices::Invert(m, inverse));
    GLfloat product[16];
    GlPassMatrices::Multiply(m, inverse, product);
    // The diagonal entries of a 4 by 4 matrix are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;

    // The second group of four is twice the first, so the determinant is zero.
    const GLfloat singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    // The first entry is a marker: a refused inversion must not write to its output.
    GLfloat untouched[16] = {9};
    EXPECT_FALSE(GlPassMatrices::Invert(singular, untouched));
    EXPECT_EQ(untouched[0], 9.0f);
}

TEST(GlPassMatricesTest, ReflectionMapsPointsToTheirMirrorImages)
{
    // The plane x + y = 2 (normalised): (3, 1, 5) lies 2 / sqrt 2 in front
    // of it and goes to (1, -1, 5).
    const float s = 0.70710678f;
    GLfloat r[16];
    // The plane is given as normal and constant with n . p = d. For the point below, n . p - d =
    // 4s - 2s = 1.414, and going back twice that along the normal takes 2 off both x and y.
    GlPassMatrices::Reflection(Vector3f(s, s, 0.0f), 2.0f * s, r);
    const GLfloat p[4] = {3, 1, 5, 1};
    GLfloat q[4] = {};
    // The matrix is stored by columns, so the entry at a row and column k is r[4 * k + row].
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            q[row] += r[4 * k + row] * p[k];
    EXPECT_NEAR(q[0], 1.0f, 1e-5f);
    EXPECT_NEAR(q[1], -1.0f, 1e-5f);
    EXPECT_NEAR(q[2], 5.0f, 1e-5f);
    // A mirror image is an affine map, so w stays 1 and no division is needed.
    EXPECT_NEAR(q[3], 1.0f, 1e-6f);
}

TEST(MeshPlaneTest, DegeneratePlaneMeshesGiveNoPlane)
{
    Vector3f n;
    float d = 0.0f;
    // A missing mesh is answered with false, not a crash.
    EXPECT_FALSE(PlaneOfMesh(nullptr, n, d));
    // All four corners lie on the x axis, so the cross product of any two edges is zero and there
    // is no normal.
    Pointer<TriMesh> flat(FmTest::MakeQuads(
        "flat", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)}, false));
    flat->UpdateTransformsAndBounds(0.0, true);
    EXPECT_FALSE(PlaneOfMesh(flat, n, d));
}
