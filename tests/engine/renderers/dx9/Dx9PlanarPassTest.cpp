// The Direct3D 9 renderer's planar passes and shadow map on the recording
// device: which draws reach the device, with which stencil, blend, depth,
// texture-stage states and view matrix.

#include "Dx9TestSupport.h"

#include "../opengl/EffectPassScene.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/TextureEffect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <vector>

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// A snapshot of the state in force at one draw call. The two-element arrays are indexed by texture
// stage, and bit 0 of clipPlanes stands for the first user clip plane. The culling direction, the
// allow flags and unitEnabled come from the renderer's own members, the rest from the device.
struct Draw
{
    std::string name;
    DWORD stencilEnable, stencilFunc, stencilRef, stencilPass, stencilWriteMask;
    DWORD colorWrite, zFunc, zWrite, clipPlanes;
    DWORD blend, source, destination, factor;
    float minZ;
    D3DMATRIX view;
    bool reverse;
    std::uint8_t allowTextures, allowLighting;
    DWORD colorOp[2], colorArg1[2], alphaOp[2], alphaArg1[2], alphaArg2[2];
    bool unitEnabled[2];
};

// Records every draw of a geometry with the device state it meets.
class PassRenderer : public Dx9Testing::TestDx9Renderer
{
public:
    using TestDx9Renderer::TestDx9Renderer;

    // Replaces the base method without calling it, so a draw ends here as a record. The state has
    // to be copied now, because later passes overwrite it on the same device.
    void DrawElements() override
    {
        // The cast is unchecked, so this renderer may be used only on the recording device.
        auto* d = static_cast<RecordingDevice*>(GetDevice());
        Draw r{};
        r.name = currentGeometry ? currentGeometry->GetName().GetText() : "";
        r.stencilEnable = d->RenderState(D3DRS_STENCILENABLE);
        r.stencilFunc = d->RenderState(D3DRS_STENCILFUNC);
        r.stencilRef = d->RenderState(D3DRS_STENCILREF);
        r.stencilPass = d->RenderState(D3DRS_STENCILPASS);
        r.stencilWriteMask = d->RenderState(D3DRS_STENCILWRITEMASK);
        r.colorWrite = d->RenderState(D3DRS_COLORWRITEENABLE);
        r.zFunc = d->RenderState(D3DRS_ZFUNC);
        r.zWrite = d->RenderState(D3DRS_ZWRITEENABLE);
        r.clipPlanes = d->RenderState(D3DRS_CLIPPLANEENABLE);
        r.blend = d->RenderState(D3DRS_ALPHABLENDENABLE);
        r.source = d->RenderState(D3DRS_SRCBLEND);
        r.destination = d->RenderState(D3DRS_DESTBLEND);
        r.factor = d->RenderState(D3DRS_TEXTUREFACTOR);
        r.minZ = d->Viewport().MinZ;
        r.view = d->Transform(D3DTS_VIEW);
        r.reverse = reverseCulling != 0;
        r.allowTextures = allowTextures;
        r.allowLighting = allowLighting;
        for (DWORD s = 0; s < 2; ++s)
        {
            r.colorOp[s] = d->TextureStageState(s, D3DTSS_COLOROP);
            r.colorArg1[s] = d->TextureStageState(s, D3DTSS_COLORARG1);
            r.alphaOp[s] = d->TextureStageState(s, D3DTSS_ALPHAOP);
            r.alphaArg1[s] = d->TextureStageState(s, D3DTSS_ALPHAARG1);
            r.alphaArg2[s] = d->TextureStageState(s, D3DTSS_ALPHAARG2);
            // The renderer may hold fewer than two units; a missing one is recorded as not enabled
            // instead of being read past the end.
            r.unitEnabled[s] = units.size() > s && units[s].enabled;
        }
        draws.push_back(r);
    }

    // The copies keep the order of drawing, which is why the tests can address a pass by its
    // index. A name that was not drawn gives an empty list.
    std::vector<Draw> DrawsOf(const std::string& name) const
    {
        std::vector<Draw> found;
        for (const Draw& d : draws)
        {
            if (d.name == name)
                found.push_back(d);
        }
        return found;
    }

    // These two setters let a test prepare the renderer's current node and effect itself and call
    // DrawShadowMap without drawing a frame.
    void MakeNodeCurrent(Node* node) { currentNode = node; }
    void SetShadowMapEffect(Effect* effect) { currentShadowMapEffect = effect; }

    std::vector<Draw> draws;
};

// A vertical quad facing the camera between the heights y0 and y1 at depth z.
TriMesh* MakeUpright(const char* name, float x0, float x1, float y0, float y1, float z)
{
    // The corners run lower left, lower right, upper right, upper left, which is counter-clockwise
    // seen from the camera's side.
    return FmTest::MakeQuads(
        name, {Vector3f(x0, y0, z), Vector3f(x1, y0, z), Vector3f(x1, y1, z), Vector3f(x0, y1, z)}, true);
}

// Direct3D multiplies row vectors from the left, so the result applies a first and b second. The
// plain matrix is copied into the D3DX type because the multiply function takes that one.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DMATRIX& b)
{
    D3DXMATRIX bx;
    static_cast<D3DMATRIX&>(bx) = b;
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, &a, &bx);
    return out;
}

// Uses EXPECT and not ASSERT, so a wrong matrix reports each wrong element with its row and
// column.
void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << "row " << r << ", column " << c;
}

class Dx9PlanarPasses : public Dx9Test
{
protected:
    // Called by each test and not from SetUp, so that a test can change the recorded device
    // capabilities before the renderer is created.
    void Open()
    {
        ::SceneTesting::InstallSceneFactories();
        renderer = std::make_unique<PassRenderer>(&window, Settings(false), 800, 600,
                                                  new Dx9Testing::CountingTextureManager(counts), false);
        ASSERT_TRUE(renderer->IsDeviceReady());
        camera = FmTest::MakeIdentityCamera();
    }
    void TearDown() override
    {
        // The renderer works with the window and counters of the base fixture, so it is destroyed
        // before the base takes those down.
        renderer.reset();
        Dx9Test::TearDown();
    }

    // Forgets the previous frame's draws, so tests may call it in a loop and count from zero each
    // time.
    void DrawFrame(Spatial* root)
    {
        renderer->draws.clear();
        ASSERT_TRUE(renderer->SetCamera(camera));
        // Taken after the camera is set and before the scene is drawn, since the passes replace
        // the view matrix. The tests compare the passes' views with this one.
        cameraView = Device().Transform(D3DTS_VIEW);
        renderer->DrawScene(root);
        renderer->EndScene();
    }

    // A node whose child "object" carries the effect.
    Pointer<Node> Scene(Effect* effect, float objectBottom = 0.0f)
    {
        // The object is one unit high and stands at depth 5, from objectBottom upwards. Effect
        // planes are not attached here, so they reach the device only through the effect.
        Pointer<Node> root(new Node(1, 1));
        Pointer<Node> holder(new Node(1, 1));
        holder->AttachChild(MakeUpright("object", -0.5f, 0.5f, objectBottom, objectBottom + 1.0f, -5.0f));
        holder->AttachEffect(effect);
        holder->SetActiveEffect(effect);
        root->AttachChild(holder);
        FmTest::Prepare(root);
        // Kept so that a test can check after the frame that the node's active effect is back in
        // place.
        held = holder;
        return root;
    }

    std::unique_ptr<PassRenderer> renderer;
    Pointer<Camera> camera;
    Pointer<Node> held;
    D3DMATRIX cameraView{};
};

} // namespace

TEST_F(Dx9PlanarPasses, EightStencilBitsAllowSevenReflectingPlanes)
{
    Open();
    ASSERT_EQ(renderer->GetStencilRange(), 8);
    // Two more planes than the stencil can serve here, so that the cut-off itself is seen.
    constexpr int PlaneCount = 9;
    Pointer<PlanarReflectionEffect> effect(new PlanarReflectionEffect(PlaneCount));
    for (int i = 0; i < PlaneCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "plane%d", i);
        // The plane y = 2, its normal pointing down towards the object.
        Pointer<TriMesh> plane(FmTest::MakeQuads(
            name, {Vector3f(-3, 2, -8), Vector3f(3, 2, -8), Vector3f(3, 2, -2), Vector3f(-3, 2, -2)}, true));
        FmTest::Prepare(plane);
        effect->SetPlane(i, plane);
        effect->SetReflectance(i, 0.25f);
    }
    Pointer<Node> root = Scene(effect);
    DrawFrame(root);

    // The mirror in y = 2 maps y to 4 - y: the object's bottom at 0 goes to 4 and its top at 1
    // goes to 3. With row vectors the offset 4 stands in the fourth row.
    const float mirrorRows[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 4, 0, 1}};
    D3DXMATRIX mirror;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mirror.m[r][c] = mirrorRows[r][c];
    for (int i = 0; i < PlaneCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "plane%d", i);
        SCOPED_TRACE(name);
        const std::vector<Draw> draws = renderer->DrawsOf(name);
        // Planes 0 to 6 get the stencil values 1 to 7; planes 7 and 8 must leave no draw at all,
        // not even a mark.
        if (i >= 7)
        {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 3u);
        const DWORD value = static_cast<DWORD>(i + 1);
        // The mark.
        EXPECT_EQ(draws[0].stencilEnable, 1u);
        EXPECT_EQ(draws[0].stencilFunc, static_cast<DWORD>(D3DCMP_ALWAYS));
        EXPECT_EQ(draws[0].stencilRef, value);
        EXPECT_EQ(draws[0].stencilPass, static_cast<DWORD>(D3DSTENCILOP_REPLACE));
        // The mark changes the stencil alone. Writing colour or depth here would alter the picture
        // before the reflection is drawn.
        EXPECT_EQ(draws[0].colorWrite, 0u);
        EXPECT_EQ(draws[0].zWrite, 0u);
        // The depth pushed to the far value.
        EXPECT_EQ(draws[1].stencilFunc, static_cast<DWORD>(D3DCMP_EQUAL));
        EXPECT_EQ(draws[1].stencilPass, static_cast<DWORD>(D3DSTENCILOP_KEEP));
        // With MinZ at 1 the plane's pixels land at the far depth. ALWAYS is needed because a far
        // value would lose a normal test against the nearer depth already stored, and the mirrored
        // object behind the plane would then stay hidden.
        EXPECT_EQ(draws[1].zFunc, static_cast<DWORD>(D3DCMP_ALWAYS));
        EXPECT_EQ(draws[1].zWrite, 1u);
        EXPECT_FLOAT_EQ(draws[1].minZ, 1.0f);
        EXPECT_EQ(draws[1].colorWrite, 15u);
        // The plane blended over its reflection, each pixel once.
        EXPECT_EQ(draws[2].blend, 1u);
        EXPECT_EQ(draws[2].source, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(draws[2].destination, static_cast<DWORD>(D3DBLEND_SRCALPHA));
        // The reflectance 0.25 becomes 0.25 * 255 = 63.75, cut to 63, in the alpha byte. As the
        // source factor is the inverse alpha, the plane gets about three quarters of the weight
        // and the reflection one quarter.
        EXPECT_EQ(draws[2].factor, 63u << 24);
        // Inverting changes the stored value, for example 1 to 254 in eight bits, so it no longer
        // equals the reference and a second fragment on that pixel can be rejected.
        EXPECT_EQ(draws[2].stencilPass, static_cast<DWORD>(D3DSTENCILOP_INVERT));
        EXPECT_EQ(draws[2].stencilRef, value);
        EXPECT_FLOAT_EQ(draws[2].minZ, 0.0f);
        EXPECT_EQ(draws[2].allowTextures, 0);
        for (const Draw& d : draws)
            EXPECT_FALSE(d.reverse);
    }

    // The object: once mirrored per plane, then once as it is.
    const std::vector<Draw> object = renderer->DrawsOf("object");
    // Seven mirrored draws and one plain draw; the two planes left out add no mirrored copy.
    ASSERT_EQ(object.size(), 8u);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        const Draw& d = object[static_cast<std::size_t>(i)];
        // A mirror turns the winding of triangles round, so culling has to be reversed or the
        // front faces would vanish.
        EXPECT_TRUE(d.reverse);
        EXPECT_EQ(d.clipPlanes & 1u, 1u);
        EXPECT_EQ(d.stencilFunc, static_cast<DWORD>(D3DCMP_EQUAL));
        EXPECT_EQ(d.stencilRef, static_cast<DWORD>(i + 1));
        // The mirror acts in world space and therefore comes before the camera's view in the
        // product.
        ExpectMatrixNear(d.view, Product(mirror, cameraView));
    }
    const Draw& plain = object.back();
    // The plain draw comes last, so it also shows that culling, clip plane, stencil and view were
    // put back after the mirrored ones.
    EXPECT_FALSE(plain.reverse);
    EXPECT_EQ(plain.clipPlanes, 0u);
    EXPECT_EQ(plain.stencilEnable, 0u);
    ExpectMatrixNear(plain.view, cameraView);
    EXPECT_EQ(held->GetActiveEffect(), effect.Get());
}

TEST_F(Dx9PlanarPasses, TheReflectionBlendsOnTheNextFreeUnitOrOnTheLastTexturesUnit)
{
    struct Case
    {
        const char* what;
        std::vector<int> applyModes;
        int stage;
        DWORD argument;
    };
    // A modulated texture needs its stage for the product, so the blend takes the next stage and
    // passes CURRENT through. A replacing or decal texture as the last one lets the blend share
    // its stage and read TEXTURE. Without textures the blend uses stage 0, where CURRENT is the
    // diffuse colour.
    const Case cases[] = {
        {"no texture", {}, 0, D3DTA_CURRENT},
        {"one modulated texture", {2}, 1, D3DTA_CURRENT},
        {"one replacing texture", {0}, 0, D3DTA_TEXTURE},
        {"a decal after a modulated one", {2, 1}, 1, D3DTA_TEXTURE},
    };
    Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pointer<TextureEffect> planeEffect(new TextureEffect);
        for (int mode : c.applyModes)
        {
            Texture* texture = FmTest::MakePlainTexture(200, 200, 200);
            texture->SetApplyMode(mode);
            planeEffect->AppendTexture(texture);
        }
        Pointer<TriMesh> plane(FmTest::MakeFloor("floor", 0.0f, -4.0f, 4.0f, -9.0f, -2.0f,
                                                 c.applyModes.empty() ? nullptr : planeEffect.Get()));
        FmTest::Prepare(plane);
        Pointer<PlanarReflectionEffect> effect(new PlanarReflectionEffect(1));
        effect->SetPlane(0, plane);
        // Full reflectance gives the largest factor, 255, which is checked in the alpha byte
        // below.
        effect->SetReflectance(0, 1.0f);
        Pointer<Node> root = Scene(effect, 0.5f);
        DrawFrame(root);

        const std::vector<Draw> draws = renderer->DrawsOf("floor");
        ASSERT_EQ(draws.size(), 3u);
        const Draw& blend = draws[2];
        const auto s = static_cast<std::size_t>(c.stage);
        EXPECT_EQ(blend.factor, 255u << 24);
        // Colour comes from the first argument and alpha from the second, the texture factor. The
        // blend weight is thus the reflectance alone, whatever alpha the plane's texture has.
        EXPECT_EQ(blend.colorOp[s], static_cast<DWORD>(D3DTOP_SELECTARG1));
        EXPECT_EQ(blend.colorArg1[s], c.argument);
        EXPECT_EQ(blend.alphaOp[s], static_cast<DWORD>(D3DTOP_SELECTARG2));
        EXPECT_EQ(blend.alphaArg2[s], static_cast<DWORD>(D3DTA_TFACTOR));
        EXPECT_TRUE(blend.unitEnabled[s]);
        // The last object draw is the unmirrored one, which follows the plane's blend and so would
        // show a unit left marked.
        const Draw next = renderer->DrawsOf("object").back();
        EXPECT_FALSE(next.unitEnabled[s]) << "the blend unit's mark is cleared after the plane";
    }
}

namespace
{

// The vector is a location for a point light and a direction for the other types. The field casts
// says whether a second, flattened draw of the object is expected.
struct ShadowCase
{
    const char* name;
    int lightType;
    Vector3f lightVector;
    float objectBottom;
    bool casts;
};

// The floor lies at y = 0. In the third case the object spans -3 to -2, so the light from above
// meets the plane before the caster. The ambient case has the same direction and height as the
// first, so only the light type can stop its shadow.
const ShadowCase ShadowCases[] = {
    {"directional light from above", Light::Directional, Vector3f(0.0f, -1.0f, 0.0f), 0.5f, true},
    {"point light above", Light::Point, Vector3f(0.0f, 4.0f, -5.0f), 0.5f, true},
    {"caster wholly behind the plane", Light::Directional, Vector3f(0.0f, -1.0f, 0.0f), -3.0f, false},
    {"ambient light", Light::Ambient, Vector3f(0.0f, -1.0f, 0.0f), 0.5f, false},
};

} // namespace

TEST_F(Dx9PlanarPasses, APlanarShadowFallsOnlyWhereALightCastsItOntoThePlane)
{
    Open();
    for (const ShadowCase& c : ShadowCases)
    {
        SCOPED_TRACE(c.name);
        Pointer<Light> light(new Light(c.lightType));
        if (c.lightType == Light::Point)
            light->SetLocation(c.lightVector);
        else
            light->SetDirection(c.lightVector);
        // The light is attached to no node, so no scene update reaches it and its world data is
        // brought up to date here.
        light->UpdateTransformsAndBounds(-DBL_MAX, true);

        Pointer<PlanarShadowEffect> effect(new PlanarShadowEffect(1));
        Pointer<TriMesh> floor(FmTest::MakeFloor("floor", 0.0f, -4.0f, 4.0f, -9.0f, -2.0f));
        FmTest::Prepare(floor);
        effect->SetPlane(0, floor);
        effect->SetProjector(0, light);
        effect->SetShadowColor(0, ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
        Pointer<Node> root = Scene(effect, c.objectBottom);
        DrawFrame(root);

        // The plane is marked whatever the light.
        const std::vector<Draw> marks = renderer->DrawsOf("floor");
        // The floor is not part of the scene tree, so this single draw is the effect's mark and
        // not an ordinary draw of the floor.
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].stencilFunc, static_cast<DWORD>(D3DCMP_ALWAYS));
        EXPECT_EQ(marks[0].stencilPass, static_cast<DWORD>(D3DSTENCILOP_REPLACE));
        EXPECT_EQ(marks[0].stencilWriteMask, 0xFFFFFFFFu);
        const std::vector<Draw> object = renderer->DrawsOf("object");
        // Here the plain object comes first and the shadow second, the other way round from the
        // reflection.
        ASSERT_EQ(object.size(), c.casts ? 2u : 1u);
        EXPECT_EQ(object[0].stencilEnable, 0u);
        if (!c.casts)
            continue;
        const Draw& shadow = object[1];
        EXPECT_EQ(shadow.stencilEnable, 1u);
        EXPECT_EQ(shadow.stencilFunc, static_cast<DWORD>(D3DCMP_EQUAL));
        EXPECT_EQ(shadow.stencilRef, 1u);
        // The first shadow fragment sets the stencil to zero, so later ones on that pixel fail the
        // EQUAL test against 1 and overlapping triangles darken it once.
        EXPECT_EQ(shadow.stencilPass, static_cast<DWORD>(D3DSTENCILOP_ZERO));
        EXPECT_EQ(shadow.blend, 1u);
        EXPECT_EQ(shadow.source, static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(shadow.destination, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
        // The shadow alpha 0.5 becomes 127.5, cut to 127; the three colour bytes are zero for
        // black. Blended this way, about half of the floor's colour remains.
        EXPECT_EQ(shadow.factor, 127u << 24);
        // Stage 0 takes both colour and alpha from the texture factor and stage 1 ends the chain,
        // so the shadow has one flat colour whatever the object looks like.
        EXPECT_EQ(shadow.colorOp[0], static_cast<DWORD>(D3DTOP_SELECTARG1));
        EXPECT_EQ(shadow.colorArg1[0], static_cast<DWORD>(D3DTA_TFACTOR));
        EXPECT_EQ(shadow.alphaArg1[0], static_cast<DWORD>(D3DTA_TFACTOR));
        EXPECT_EQ(shadow.colorOp[1], static_cast<DWORD>(D3DTOP_DISABLE));
        EXPECT_TRUE(shadow.unitEnabled[0]);
        EXPECT_EQ(shadow.allowTextures, 0);
        EXPECT_EQ(shadow.allowLighting, 0);

        // The view flattens the object's top corner onto the plane y = 0.
        D3DXMATRIX inverseCamera;
        D3DXMATRIX cameraMatrix;
        static_cast<D3DMATRIX&>(cameraMatrix) = cameraView;
        // The recorded view is the flattening followed by the camera, so multiplying by the
        // inverse camera on the right leaves the flattening. The inverse function returns null for
        // a matrix that cannot be inverted.
        ASSERT_NE(D3DXMatrixInverse(&inverseCamera, nullptr, &cameraMatrix), nullptr);
        D3DXMATRIX flatten;
        D3DXMATRIX viewMatrix;
        static_cast<D3DMATRIX&>(viewMatrix) = shadow.view;
        D3DXMatrixMultiply(&flatten, &viewMatrix, &inverseCamera);
        // With the object's bottom at 0.5 this corner is at height 1.5. From the point light at
        // (0, 4, -5) its shadow falls at x = 0.5 * 4 / 2.5 = 0.8 on the floor.
        const float corner[4] = {0.5f, c.objectBottom + 1.0f, -5.0f, 1.0f};
        float image[4] = {};
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 4; ++r)
                image[k] += corner[r] * flatten.m[r][k];
        // The division by w is needed because a point light projects in perspective; the height
        // must come out as zero for both kinds of light.
        EXPECT_NEAR(image[1] / image[3], 0.0f, 1e-4f);
        // The flags and the view come back.
        EXPECT_EQ(renderer->AllowsTextures(), 1);
        EXPECT_EQ(renderer->AllowsLighting(), 1);
        ExpectMatrixNear(Device().Transform(D3DTS_VIEW), cameraView);
        EXPECT_EQ(held->GetActiveEffect(), effect.Get());
    }
}

TEST_F(Dx9PlanarPasses, WithoutStencilOperationsNoPlaneIsDrawn)
{
    // Has to come before Open, because the renderer is created there and its stencil range is
    // expected to follow from these capabilities.
    recording->caps.StencilCaps = 0;
    Open();
    ASSERT_EQ(renderer->GetStencilRange(), 0);

    Pointer<TriMesh> floor(FmTest::MakeFloor("floor", 0.0f, -4.0f, 4.0f, -9.0f, -2.0f));
    FmTest::Prepare(floor);
    Pointer<Light> light(new Light(Light::Directional));
    light->SetDirection(Vector3f(0.0f, -1.0f, 0.0f));
    light->UpdateTransformsAndBounds(-DBL_MAX, true);
    Pointer<PlanarShadowEffect> shadow(new PlanarShadowEffect(1));
    shadow->SetPlane(0, floor);
    shadow->SetProjector(0, light);
    Pointer<PlanarReflectionEffect> reflection(new PlanarReflectionEffect(1));
    reflection->SetPlane(0, floor);
    reflection->SetReflectance(0, 0.5f);

    // Both kinds of effect share the same floor. The casts give the list one element type.
    for (Effect* effect : {static_cast<Effect*>(shadow.Get()), static_cast<Effect*>(reflection.Get())})
    {
        Pointer<Node> root = Scene(effect, 0.5f);
        DrawFrame(root);
        EXPECT_TRUE(renderer->DrawsOf("floor").empty());
        // Without a stencil the planes are skipped, but the effect must not swallow the object: it
        // is drawn once, with normal culling.
        ASSERT_EQ(renderer->DrawsOf("object").size(), 1u) << "the node itself is drawn";
        EXPECT_FALSE(renderer->DrawsOf("object")[0].reverse);
    }
}

TEST_F(Dx9PlanarPasses, TheShadowMapDrawsNothingAndEmptiesTheNodesEffectList)
{
    Open();
    Pointer<Node> node(new Node(1, 1));
    node->AttachChild(MakeUpright("object", -0.5f, 0.5f, 0.0f, 1.0f, -5.0f));
    Pointer<Effect> first(new TextureEffect);
    Pointer<Effect> second(new TextureEffect);
    node->AttachEffect(first);
    node->AttachEffect(second);
    node->SetActiveEffect(second);
    FmTest::Prepare(node);
    // One reference is held by the local pointer and one by the node's effect list. The first
    // effect is used for this count because the second is also the node's active effect.
    ASSERT_EQ(first->GetReferences(), 2);

    renderer->MakeNodeCurrent(node);
    renderer->SetShadowMapEffect(second);
    renderer->DrawShadowMap();

    EXPECT_TRUE(renderer->draws.empty());
    // The list is emptied although nothing was drawn, while the active effect checked below stays
    // set on the node.
    EXPECT_EQ(node->GetEffectCount(), 0);
    EXPECT_EQ(first->GetReferences(), 1) << "the list's reference is released";
    EXPECT_EQ(node->GetActiveEffect(), second.Get());
    // The renderer's current shadow map effect, set by hand above, is cleared by the call as well.
    EXPECT_EQ(renderer->GetCurrentShadowMapEffect(), nullptr);
    Pointer<Effect> shadowMap(new ShadowMapEffect);
    EXPECT_FALSE(renderer->SupportsEffect(shadowMap)) << "reported unsupported";
}
