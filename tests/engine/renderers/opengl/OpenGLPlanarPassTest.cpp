// The planar passes on a real context, through the recording renderer:
// which draws reach OpenGL, with which stencil, blend and depth settings and
// which model-view matrix.

#include "EffectPassScene.h"

#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/renderers/common/MeshPlane.h"
#include "engine/scene/camera/Light.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <vector>

using namespace Fm3;
using FmTest::DrawRecord;
using FmTest::EffectPassTest;

namespace
{

// Column-major from rows.
std::array<GLfloat, 16> FromRows(const float rows[4][4])
{
    std::array<GLfloat, 16> m{};
    // Row r, column c goes to entry 4 * c + r: the 4 in row 1, column 3 of the mirror matrix below
    // ends up in entry 13.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = rows[r][c];
    return m;
}

void ExpectMatrixNear(const std::array<GLfloat, 16>& actual, const std::array<GLfloat, 16>& expected,
                      float tolerance = 1e-5f)
{
    // Entries are compared one by one, so that a failure names its row and column: entry 13 is row
    // 1, column 3.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance)
            << "entry " << i << " (row " << i % 4 << ", column " << i / 4 << ")";
}

// A small box-like object: a vertical quad facing the camera between the
// heights y0 and y1 at depth z.
TriMesh* MakeUpright(const char* name, float x0, float x1, float y0, float y1, float z)
{
    // The corners run counter-clockwise as seen from +z, which makes the side towards the camera
    // the front.
    return FmTest::MakeQuads(
        name, {Vector3f(x0, y0, z), Vector3f(x1, y0, z), Vector3f(x1, y1, z), Vector3f(x0, y1, z)}, true);
}

// Adds nothing to the base fixture; it names the suite of the reflection tests, as the next class
// does for the shadow tests.
class PlanarReflectionPass : public EffectPassTest
{
};

class PlanarShadowPass : public EffectPassTest
{
};

} // namespace

// More planes are set than the stencil can tell apart. The plane draws are checked by name first,
// then the draws of the one object, which appear in the order of the planes.
TEST_F(PlanarReflectionPass, DrawsAsManyPlanesAsTheStencilHoldsEachThreeTimesWithTheNodeMirroredOnce)
{
    Open(64, 64);
    // The counts below rest on this: of 256 values, 0 stands for unmarked, which leaves 255 for
    // planes.
    ASSERT_EQ(renderer->GetStencilRange(), 256);

    // The plane y = 2 with its normal pointing down, towards the object.
    constexpr int PlaneCount = 300;
    Pointer<PlanarReflectionEffect> effect(new PlanarReflectionEffect(PlaneCount));
    std::vector<Pointer<TriMesh>> planes;
    for (int i = 0; i < PlaneCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "plane%d", i);
        // The winding decides the normal: the edges (6, 0, 0) and (0, 0, 6) have the cross product
        // (0, -36, 0), which points down.
        Pointer<TriMesh> plane(FmTest::MakeQuads(
            name, {Vector3f(-3, 2, -8), Vector3f(3, 2, -8), Vector3f(3, 2, -2), Vector3f(-3, 2, -2)}, true));
        // The planes hang on the effect and not on a node, so preparing the root below is not
        // relied on to reach them.
        FmTest::Prepare(plane);
        effect->SetPlane(i, plane);
        effect->SetReflectance(i, 0.25f);
        planes.push_back(plane);
    }
    Vector3f normal;
    float constant = 0.0f;
    ASSERT_TRUE(PlaneOfMesh(planes[0], normal, constant));
    EXPECT_NEAR(normal.y, -1.0f, 1e-6f);
    // The plane is n . p = d, so with the normal (0, -1, 0) and y = 2 the constant is -2.
    EXPECT_NEAR(constant, -2.0f, 1e-6f);

    Pointer<Node> root(new Node(1, 1));
    Pointer<Node> mirrored(new Node(1, 1));
    // The object reaches from y = 0 to 1, on the side of the plane that the normal points to.
    mirrored->AttachChild(MakeUpright("object", -0.5f, 0.5f, 0.0f, 1.0f, -5.0f));
    mirrored->AttachEffect(effect);
    mirrored->SetActiveEffect(effect);
    root->AttachChild(mirrored);
    FmTest::Prepare(root);
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());

    DrawFrame(root, camera);

    // Planes within the stencil range: three draws each, in the order mark,
    // depth clear, blend; none beyond.
    for (int i = 0; i < PlaneCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "plane%d", i);
        const std::vector<DrawRecord> draws = renderer->DrawsOf(name);
        // Index 254 uses the last value, 255. From index 255 on there is no value left, and the
        // plane is left out altogether.
        if (i >= 255)
        {
            EXPECT_TRUE(draws.empty()) << name;
            continue;
        }
        ASSERT_EQ(draws.size(), 3u) << name;
        // Shifted by one because 0 means unmarked.
        const GLint value = i + 1;
        // First draw: writes the plane's value into the stencil where the plane is visible, with
        // colour writes off.
        EXPECT_EQ(draws[0].stencilFunc, GL_ALWAYS);
        EXPECT_EQ(draws[0].stencilRef, value);
        EXPECT_EQ(draws[0].stencilPass, GL_REPLACE);
        EXPECT_FALSE(draws[0].colorMask[0]);
        EXPECT_EQ(draws[1].stencilFunc, GL_EQUAL);
        // Second draw: a depth range starting at 1 with a test that always passes pushes the
        // marked pixels to the far end. Without it the plane's own depth would hide the mirror
        // image, which lies behind it.
        EXPECT_EQ(draws[1].depthFunc, GL_ALWAYS);
        EXPECT_FLOAT_EQ(draws[1].depthRange[0], 1.0f);
        EXPECT_TRUE(draws[1].colorMask[0]);
        EXPECT_TRUE(draws[2].blend);
        // Third draw: the plane is weighted by 1 - 0.25 and the mirror image already in the frame
        // by 0.25. A plane at 0.8 over an image at 0.4 gives 0.6 + 0.1 = 0.7.
        EXPECT_EQ(draws[2].blendSource, GL_ONE_MINUS_CONSTANT_ALPHA);
        EXPECT_EQ(draws[2].blendDestination, GL_CONSTANT_ALPHA);
        EXPECT_FLOAT_EQ(draws[2].blendColor[3], 0.25f);
        // Inverting the bits takes a blended pixel out of the plane's marked area: with 8 bits, 1
        // becomes 254.
        EXPECT_EQ(draws[2].stencilPass, GL_INVERT);
        for (const DrawRecord& d : draws)
            EXPECT_FALSE(d.reverseCull) << name;
    }

    // The object: once mirrored per plane, then once as it is.
    const std::vector<DrawRecord> object = renderer->DrawsOf("object");
    // 255 mirrored draws and the plain one.
    ASSERT_EQ(object.size(), 256u);
    // Mirroring in y = 2 gives y' = 4 - y, so the object's 0 to 1 becomes 4 to 3. The camera adds
    // nothing, which makes this the whole model-view matrix.
    const float mirror[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 4}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 255; ++i)
    {
        const DrawRecord& d = object[static_cast<std::size_t>(i)];
        // A mirror image reverses the winding of the triangles, so front faces are culled in place
        // of back faces.
        EXPECT_TRUE(d.reverseCull);
        EXPECT_EQ(d.cullFace, GL_FRONT);
        EXPECT_TRUE(d.clipPlane);
        EXPECT_EQ(d.stencilFunc, GL_EQUAL);
        EXPECT_EQ(d.stencilRef, i + 1);
        ExpectMatrixNear(d.modelView, FromRows(mirror));
    }
    // The plain draw comes last, so it would show any culling, clipping, stencil or matrix setting
    // that the planes left behind.
    const DrawRecord& last = object.back();
    EXPECT_FALSE(last.reverseCull);
    EXPECT_EQ(last.cullFace, GL_BACK);
    EXPECT_FALSE(last.clipPlane);
    EXPECT_FALSE(last.stencilTest);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(last.modelView, FromRows(identity));

    EXPECT_EQ(renderer->IsReverseCulling(), 0);
    EXPECT_EQ(mirrored->GetActiveEffect(), effect.Get());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PlanarReflectionPass, MirrorImageOutsideTheViewIsStillDrawn)
{
    Open(64, 64);
    // The camera looks down at the floor at 45 degrees; the object stands
    // above the top of its view and is seen only in the mirror.
    Pointer<PlanarReflectionEffect> effect(new PlanarReflectionEffect(1));
    Pointer<TriMesh> floor(FmTest::MakeFloor("floor", -2.0f, -20.0f, 20.0f, -40.0f, 0.0f));
    FmTest::Prepare(floor);
    effect->SetPlane(0, floor);
    effect->SetReflectance(0, 0.5f);
    Pointer<Node> root(new Node(1, 1));
    Pointer<Node> mirrored(new Node(1, 1));
    mirrored->AttachChild(MakeUpright("object", -0.5f, 0.5f, 0.0f, 1.0f, -3.0f));
    mirrored->AttachEffect(effect);
    mirrored->SetActiveEffect(effect);
    // The object lies outside the view, so its nodes must not be culled, or the effect would never
    // get to run.
    mirrored->neverCull = true;
    root->neverCull = true;
    root->AttachChild(mirrored);
    FmTest::Prepare(root);
    const float a = 0.70710678f;
    // In this view the object's foot, at (0, 0, -3), is as far above the view axis as it is ahead,
    // 2.1 each. Its image at y = -4 is 4.9 ahead and just 0.7 below the axis.
    Pointer<Camera> camera(FmTest::MakeCamera(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, a, -a),
                                              Vector3f(0, -a, -a), 0.5f, 1.0f, 100.0f));
    // The culling test may change the camera's active planes, so they are saved and put back
    // before the frame is drawn.
    const std::uint32_t planes = camera->GetActivePlanes();
    // Without this condition the test would prove nothing, since the object would be seen directly
    // as well.
    ASSERT_TRUE(camera->IsCulled(mirrored->GetChild(0)->GetWorldBound()));
    camera->SetActivePlanes(planes);

    DrawFrame(root, camera);

    const std::vector<DrawRecord> object = renderer->DrawsOf("object");
    // The plain draw is culled, so the one draw left must be the mirrored one.
    ASSERT_EQ(object.size(), 1u);
    EXPECT_TRUE(object[0].reverseCull);
}

namespace
{

struct ShadowCase
{
    const char* name;
    int lightType;
    Vector3f lightVector; // direction or location
    float objectBottom;
    bool casts;
    // The shadow's expected model-view matrix, by rows. It is read only when casts is true, so the
    // other cases leave it empty.
    float rows[4][4];
};

// Plane y = 0 facing up; the object a quad between objectBottom and
// objectBottom + 1 at z = -5.
const ShadowCase ShadowCases[] = {
    {"DirectionalParallelToThePlane", Light::Directional, Vector3f(1, 0, 0), 0.5f, false, {}},
    {"DirectionalFromBelow", Light::Directional, Vector3f(0, 1, 0), 0.5f, false, {}},
    {"PointLightUnderThePlane", Light::Point, Vector3f(0, -3, -5), 0.5f, false, {}},
    {"ObjectWhollyUnderThePlane", Light::Directional, Vector3f(0, -1, 0), -3.0f, false, {}},
    {"AmbientLight", Light::Ambient, Vector3f(0, -1, 0), 0.5f, false, {}},
    {"Directional",
     Light::Directional,
     Vector3f(0.6f, -0.8f, 0),
     0.5f,
     true,
     {{0.8f, 0.6f, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.8f, 0}, {0, 0, 0, 0.8f}}},
    {"PointLight",
     Light::Point,
     Vector3f(0, 4, 0),
     0.5f,
     true,
     {{4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 4, 0}, {0, -1, 0, 4}}},
    {"SpotLight",
     Light::Spot,
     Vector3f(0, 4, 0),
     0.5f,
     true,
     {{4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 4, 0}, {0, -1, 0, 4}}},
};

} // namespace

// Each case builds its own light, effect and scene and draws one frame. The number of draws of the
// object tells whether a shadow was cast, and the second draw holds the matrix and the state to
// check.
TEST_F(PlanarShadowPass, CastsOnlyWhereTheLightFallsOnThePlaneWithThePartsMatrices)
{
    Open(64, 64);
    for (const ShadowCase& c : ShadowCases)
    {
        SCOPED_TRACE(c.name);
        renderer->Clear();
        Pointer<Light> light(new Light(c.lightType));
        // Directional lights take the vector as a direction; the other types, ambient included,
        // take it as a location.
        if (c.lightType == Light::Directional)
            light->SetDirection(c.lightVector);
        else
            light->SetLocation(c.lightVector);
        light->UpdateTransformsAndBounds(-DBL_MAX, true);

        Pointer<PlanarShadowEffect> effect(new PlanarShadowEffect(1));
        Pointer<TriMesh> floor(FmTest::MakeFloor("floor", 0.0f, -4.0f, 4.0f, -9.0f, -2.0f));
        FmTest::Prepare(floor);
        effect->SetPlane(0, floor);
        effect->SetProjector(0, light);
        effect->SetShadowColor(0, ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));

        Pointer<Node> root(new Node(1, 1));
        Pointer<Node> shadowed(new Node(1, 1));
        shadowed->AttachChild(
            MakeUpright("object", -0.5f, 0.5f, c.objectBottom, c.objectBottom + 1.0f, -5.0f));
        shadowed->AttachEffect(effect);
        shadowed->SetActiveEffect(effect);
        root->AttachChild(shadowed);
        FmTest::Prepare(root);
        Pointer<Camera> camera(FmTest::MakeIdentityCamera());

        DrawFrame(root, camera);

        // The plane is marked whatever the light.
        EXPECT_EQ(renderer->DrawsOf("floor").size(), 1u);
        const std::vector<DrawRecord> object = renderer->DrawsOf("object");
        // The object itself is always drawn; a shadow adds a second draw after it.
        ASSERT_EQ(object.size(), c.casts ? 2u : 1u);
        EXPECT_FALSE(object[0].stencilTest);
        if (!c.casts)
            continue;
        const DrawRecord& shadow = object[1];
        ExpectMatrixNear(shadow.modelView, FromRows(c.rows));
        EXPECT_TRUE(shadow.stencilTest);
        EXPECT_EQ(shadow.stencilFunc, GL_EQUAL);
        EXPECT_EQ(shadow.stencilRef, 1);
        // The mark is cleared by the first fragment that passes, so a second one on the same pixel
        // fails the test. Otherwise a shadow of alpha 0.5 would darken white to 0.25 where two
        // surfaces overlap.
        EXPECT_EQ(shadow.stencilPass, GL_ZERO);
        EXPECT_TRUE(shadow.blend);
        EXPECT_EQ(shadow.blendSource, GL_SRC_ALPHA);
        EXPECT_EQ(shadow.blendDestination, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_FLOAT_EQ(shadow.currentColor[3], 0.5f);
        // Lighting and textures are off, so the shadow colour reaches the blending unchanged.
        EXPECT_FALSE(shadow.lighting);
        EXPECT_FALSE(shadow.unitEnabled[0]);
        EXPECT_EQ(shadow.allowTextures, 0);

        // The matrix flattens the object's corners onto the plane.
        GLfloat corner[4] = {0.5f, c.objectBottom + 1.0f, -5.0f, 1.0f};
        GLfloat image[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                image[r] += shadow.modelView[4 * k + r] * corner[k];
        // The division is needed because w is not 1 in either kind of shadow matrix.
        EXPECT_NEAR(image[1] / image[3], 0.0f, 1e-5f);
        EXPECT_EQ(shadowed->GetActiveEffect(), effect.Get());
        // The flags come back, and the colour the pass found.
        EXPECT_EQ(renderer->AllowsTextures(), 1);
        EXPECT_EQ(renderer->AllowsLighting(), 1);
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // An alpha of 0.5 here would mean that the shadow colour had leaked into later draws.
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
    // OpenGL keeps an error until it is read, so one check after the loop covers all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
