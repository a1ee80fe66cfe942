/*
 * Checks how scene states and lights are translated into Direct3D render states, materials and
 * light records. A test fills a state object, passes it to the renderer and reads the value back
 * from the device. The same object is often changed and passed again, which shows what a second
 * call overwrites and what it leaves standing. The lighting tests go through a small mesh under a
 * node, since the renderer takes the lights from the geometry made current.
 */
#include "Dx9TestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/ZBufferState.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// Keeps one ready renderer per test, on a device that allows two active lights.
class Dx9StatesTest : public Dx9Test
{
protected:
    void SetUp() override
    {
        Dx9Test::SetUp();
        // Set before Make, because the renderer reads its limits during creation.
        recording->caps.MaxActiveLights = 2;
        renderer = Make(Settings(false));
        ASSERT_TRUE(renderer->IsDeviceReady());
    }
    void TearDown() override
    {
        // The renderer goes first, as it still uses the window and the recording that belong to
        // the base fixture.
        renderer.reset();
        Dx9Test::TearDown();
    }

    DWORD State(D3DRENDERSTATETYPE state) { return Device().RenderState(state); }

    // A triangle under a node holding the lights, in the order given.
    Pointer<TriMesh> LitMesh(const std::vector<Light*>& lights)
    {
        // Kept in the member, so that the node and its lights stay alive after the function has
        // returned only the mesh.
        root = new Node(1, 1);
        for (Light* light : lights)
            root->AttachLight(light);
        // Points and indices are handed to the arrays and not freed here, which is why they come
        // from the engine's own allocator.
        auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
        points[0] = Vector3f(0, 0, 0);
        points[1] = Vector3f(1, 0, 0);
        points[2] = Vector3f(0, 1, 0);
        auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        Pointer<TriMesh> mesh(
            new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), false, false));
        root->AttachChild(mesh);
        // Passes the node's lights down to the mesh. The tests read them there as gathered lights,
        // so this must come after both attachments.
        root->UpdateRenderStateStacks(nullptr, nullptr);
        return mesh;
    }

    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
    // The scene outlives the renderer, which TearDown resets before the members are destroyed.
    Pointer<Node> root;
};

TEST_F(Dx9StatesTest, BlendModesPastTheTablesPassZero)
{
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->blendEnabled = true;
    struct Case
    {
        std::int32_t source;
        std::int32_t destination;
        DWORD expectedSource;
        DWORD expectedDestination;
    };
    // Source and destination have separate tables: 2 means destination colour for one and source
    // colour for the other. The last entries are 8 and 7. Past them the plain number 0 is passed,
    // which is not D3DBLEND_ZERO, as that is 1.
    const Case cases[] = {
        {2, 2, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR}, {8, 7, D3DBLEND_SRCALPHASAT, D3DBLEND_INVDESTALPHA},
        {9, 8, 0, 0},   {12, 11, 0, 0}, {13, 12, 0, 0}, {0, 1, D3DBLEND_ZERO, D3DBLEND_ONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        alpha->sourceBlend = c.source;
        alpha->destinationBlend = c.destination;
        renderer->SetAlphaState(alpha);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(State(D3DRS_SRCBLEND), c.expectedSource);
        EXPECT_EQ(State(D3DRS_DESTBLEND), c.expectedDestination);
    }
}

TEST_F(Dx9StatesTest, AlphaReferenceIsScaledAndTruncated)
{
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->testEnabled = true;
    alpha->testFunction = 4;
    alpha->reference = 0.999f;
    renderer->SetAlphaState(alpha);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    // 0.999 * 255 = 254.745, and the fraction is cut off rather than rounded up to 255.
    EXPECT_EQ(State(D3DRS_ALPHAREF), 254u);
    alpha->testEnabled = false;
    renderer->SetAlphaState(alpha);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), 0u);
}

TEST_F(Dx9StatesTest, DisabledDepthPassesEverythingAndStillWrites)
{
    Pointer<ZBufferState> z(new ZBufferState);
    // A disabled test is passed on as a compare that always passes. Direct3D writes no depth once
    // its depth buffer is switched off, so the write flag could not take effect otherwise. The
    // compare of 1 is ignored until the state is enabled.
    z->enabled = false;
    z->writable = true;
    z->compare = 1;
    renderer->SetZBufferState(z);
    EXPECT_EQ(State(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 1u);
    z->enabled = true;
    z->writable = false;
    renderer->SetZBufferState(z);
    EXPECT_EQ(State(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);
}

TEST_F(Dx9StatesTest, CullFaceAndReverseCulling)
{
    Pointer<CullState> cull(new CullState);
    struct Case
    {
        bool enabled;
        std::int32_t face;
        bool reverse;
        DWORD expected;
    };
    // Reversing swaps the two directions, so face 1 reversed equals face 0 plain. A disabled state
    // gives no culling whatever the other two say.
    const Case cases[] = {
        {true, 0, false, D3DCULL_CCW}, {true, 1, false, D3DCULL_CW}, {true, 0, true, D3DCULL_CW},
        {true, 1, true, D3DCULL_CCW},  {false, 0, true, D3DCULL_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face);
        renderer->SetReverseCulling(c.reverse);
        cull->enabled = c.enabled;
        cull->cullFace = c.face;
        renderer->SetCullState(cull);
        EXPECT_EQ(State(D3DRS_CULLMODE), c.expected);
    }
}

TEST_F(Dx9StatesTest, StencilWriteMaskIsOneBit)
{
    Pointer<StencilBufferState> stencil(new StencilBufferState);
    stencil->enabled = true;
    stencil->writable = true;
    stencil->compare = 2;
    stencil->reference = 3;
    // This mask goes to the stencil compare only. The write mask comes from the writable flag
    // alone and is 1 or 0.
    stencil->mask = 0xF0;
    stencil->onStencilFail = 1;
    stencil->onDepthFail = 3;
    stencil->onDepthPass = 2;
    renderer->SetStencilBufferState(stencil);
    EXPECT_EQ(State(D3DRS_STENCILENABLE), 1u);
    EXPECT_EQ(State(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_EQUAL));
    EXPECT_EQ(State(D3DRS_STENCILREF), 3u);
    EXPECT_EQ(State(D3DRS_STENCILMASK), 0xF0u);
    EXPECT_EQ(State(D3DRS_STENCILFAIL), static_cast<DWORD>(D3DSTENCILOP_ZERO));
    EXPECT_EQ(State(D3DRS_STENCILZFAIL), static_cast<DWORD>(D3DSTENCILOP_INCR));
    EXPECT_EQ(State(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_REPLACE));
    EXPECT_EQ(State(D3DRS_STENCILWRITEMASK), 1u);
    // As with depth, a disabled state also sets the compare to always, and the write mask follows
    // its own flag.
    stencil->enabled = false;
    stencil->writable = false;
    renderer->SetStencilBufferState(stencil);
    EXPECT_EQ(State(D3DRS_STENCILENABLE), 0u);
    EXPECT_EQ(State(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(State(D3DRS_STENCILWRITEMASK), 0u);
}

TEST_F(Dx9StatesTest, FogGoesToTheTableModeOnlyPerPixel)
{
    Pointer<FogState> fog(new FogState);
    fog->enabled = true;
    fog->start = 2.5f;
    fog->end = 100.0f;
    fog->density = 0.25f;
    fog->color = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    fog->densityFunction = 2;
    fog->quality = 1;
    renderer->SetFogState(fog);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    float start;
    // Render states are 32-bit words, so the fog start is passed as the bits of the float and has
    // to be copied back to be compared.
    const DWORD startBits = State(D3DRS_FOGSTART);
    std::memcpy(&start, &startBits, sizeof start);
    EXPECT_EQ(start, 2.5f);
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFFFF7F00u);
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_EXP2));
    EXPECT_FALSE(Device().HasRenderState(D3DRS_FOGVERTEXMODE));

    // Quality 0 moves the function to the vertex mode. The table mode isn't reset and keeps EXP2
    // from the first call.
    fog->quality = 0;
    fog->densityFunction = 0;
    renderer->SetFogState(fog);
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_EXP2));

    // A disabled fog only switches the fog off. The new start of 7.0 isn't sent, so the device
    // keeps the bits of 2.5.
    fog->enabled = false;
    fog->start = 7.0f;
    renderer->SetFogState(fog);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(State(D3DRS_FOGSTART), startBits);
}

TEST_F(Dx9StatesTest, MaterialTakesDiffuseFromTheVertexColour)
{
    Pointer<MaterialState> material(new MaterialState);
    material->diffuse = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    material->emissive = ColorRGBA(0.5f, 0.0f, 0.0f, 1.0f);
    material->shininess = 12.0f;
    renderer->SetMaterialState(material);
    EXPECT_EQ(Device().Material().Diffuse.g, 0.2f);
    EXPECT_EQ(Device().Material().Emissive.r, 0.5f);
    EXPECT_EQ(Device().Material().Power, 12.0f);
    // The material's diffuse colour is sent, but lighting takes diffuse and specular from the two
    // vertex colours and only ambient and emissive from the material.
    EXPECT_EQ(State(D3DRS_COLORVERTEX), 1u);
    EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_COLOR1));
    EXPECT_EQ(State(D3DRS_SPECULARMATERIALSOURCE), static_cast<DWORD>(D3DMCS_COLOR2));
    EXPECT_EQ(State(D3DRS_AMBIENTMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
    EXPECT_EQ(State(D3DRS_EMISSIVEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
}

// --- Lights -------------------------------------------------------------------

TEST_F(Dx9StatesTest, GeometryWithoutLightsLeavesLightingAlone)
{
    Pointer<TriMesh> mesh = LitMesh({});
    renderer->MakeCurrent(mesh);
    // State 137 is D3DRS_LIGHTING. Counting from here leaves out the settings made during
    // creation, so any further one would come from the two lighting calls.
    const int before = recording->Count("SetRenderState 137");
    renderer->EnableLighting(7);
    renderer->DisableLighting();
    EXPECT_EQ(recording->Count("SetRenderState 137"), before);
    EXPECT_EQ(recording->Count("LightEnable"), 0);
}

TEST_F(Dx9StatesTest, LightsPastTheMaximumAreIgnoredAndOffLightsKeepTheirIndex)
{
    Pointer<Light> first(new Light(Light::Point));
    Pointer<Light> off(new Light(Light::Point));
    Pointer<Light> third(new Light(Light::Point));
    off->SetOn(false);
    Pointer<TriMesh> mesh = LitMesh({first, off, third});
    ASSERT_EQ(mesh->GetGatheredLightCount(), 3);
    renderer->MakeCurrent(mesh);
    renderer->EnableLighting(3);
    EXPECT_EQ(recording->Count("LightEnable"), 1);
    // Finds which of the first two gathered lights is the one switched on, so the test doesn't
    // depend on the order of gathering.
    const int onAt = mesh->GetGatheredLight(0)->IsOn() ? 0 : 1;
    EXPECT_TRUE(Device().IsLightEnabled(static_cast<DWORD>(onAt)));
    // The light that is off gets no record, but its index isn't given to the next one. The third
    // light, at index 2, is past the maximum of two.
    EXPECT_EQ(Device().Light(static_cast<DWORD>(1 - onAt)), nullptr);
    EXPECT_EQ(Device().Light(2), nullptr);
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    renderer->DisableLighting();
    EXPECT_FALSE(Device().IsLightEnabled(static_cast<DWORD>(onAt)));
    EXPECT_EQ(State(D3DRS_LIGHTING), 0u);
}

TEST_F(Dx9StatesTest, LightRecordsByType)
{
    Pointer<Light> light(new Light(Light::Ambient));
    light->SetAmbient(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetSpecular(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetIntensity(2.0f);

    // An ambient light asked only for diffuse and specular gives nothing.
    renderer->EnableLight(6, 1, light);
    const D3DLIGHT9* record = Device().Light(1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(Device().IsLightEnabled(1));
    // Direct3D has no ambient light type, so the light goes out as a directional one. Its
    // direction must not be zero even if it adds nothing.
    EXPECT_EQ(record->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(record->Ambient.r, 0.0f);
    EXPECT_EQ(record->Diffuse.r, 0.0f);
    EXPECT_EQ(record->Specular.g, 0.0f);
    EXPECT_EQ(record->Direction.z, 1.0f);
    EXPECT_EQ(record->Range, std::sqrt(std::numeric_limits<float>::max()));
    // The mask 7 adds the ambient part that 6 leaves out, and the intensity multiplies it: 0.5 * 2
    // = 1.0 and 0.25 * 2 = 0.5.
    renderer->EnableLight(7, 1, light);
    EXPECT_EQ(Device().Light(1)->Ambient.r, 1.0f);
    EXPECT_EQ(Device().Light(1)->Ambient.g, 0.5f);

    // A spot light is placed by its local frame; its cone is twice its angle.
    Pointer<Light> spot(new Light(Light::Spot));
    // The first vector is the position and the next one the direction, so the light at (1, 2, 3)
    // must point along y.
    spot->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    spot->SetAngle(0.25f);
    spot->SetExponent(3.0f);
    spot->SetAttenuation(0.5f, 0.25f, 0.125f);
    spot->SetAttenuated(true);
    renderer->EnableLight(2, 0, spot);
    record = Device().Light(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Type, D3DLIGHT_SPOT);
    EXPECT_EQ(record->Position.x, 1.0f);
    EXPECT_EQ(record->Position.z, 3.0f);
    EXPECT_EQ(record->Direction.y, 1.0f);
    EXPECT_EQ(record->Phi, 0.5f);
    EXPECT_EQ(record->Theta, 0.0f);
    EXPECT_EQ(record->Falloff, 3.0f);
    EXPECT_EQ(record->Attenuation1, 0.25f);
}

TEST_F(Dx9StatesTest, SpecularIsSwitchedOnOnlyWhenALightGivesIt)
{
    Pointer<Light> light(new Light(Light::Directional));
    // Black specular; the alpha of 1 doesn't count as light. The specular state must then stay
    // untouched by both calls, neither switched on nor off.
    light->SetSpecular(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    Pointer<TriMesh> mesh = LitMesh({light});
    renderer->MakeCurrent(mesh);
    renderer->EnableLighting(7);
    EXPECT_FALSE(Device().HasRenderState(D3DRS_SPECULARENABLE));
    renderer->DisableLighting();
    EXPECT_FALSE(Device().HasRenderState(D3DRS_SPECULARENABLE));

    // One channel above zero is enough. The mesh refers to the light itself, so the change counts
    // without gathering the lights again.
    light->SetSpecular(ColorRGBA(0.0f, 0.0f, 0.5f, 1.0f));
    renderer->EnableLighting(7);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 1u);
    renderer->DisableLighting();
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 0u);
}

} // namespace
