// The shadow-map pass on the headless targets, through the recording
// renderer: the narrowed camera, the light's camera, the framebuffer, the
// casting pass and the final draw with the shadow texture on the receivers.

#include "EffectPassScene.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/renderers/opengl/GlPassMatrices.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/ShadowState.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace Fm3;
using FmTest::DrawRecord;

namespace
{

// One scene variant for the loop in the test body. The last flag counts only when worldShape is
// set. A world shape without an effect is still drawn in the final pass, but has no texture list
// that could take the shadow texture.
struct ReceiverCase
{
    const char* name;
    bool worldShape;
    bool worldShapeHasEffect;
};

// The final draws expected are the caster, the track shape and, where present, the world shape: 2,
// 3 and 3 in this order.
const ReceiverCase ReceiverCases[] = {
    {"TrackShapeOnly", false, false},
    {"BothReceivers", true, true},
    {"WorldShapeWithoutEffect", true, false},
};

// The parameter picks the headless target. The scene itself comes from Build, which the test calls
// once for each receiver case, so the pointers below are replaced by new objects every time.
class ShadowMapPass : public FmTest::EffectPassTest, public ::testing::WithParamInterface<GlTarget>
{
protected:
    // Makes a new effect in each call, so its render target id is 0 until the first frame drawn
    // with it.
    void Build(const ReceiverCase& c)
    {
        shadowTexture = new Texture;
        // The map is 32 x 32 while the target is 64 x 64, so a casting pass that kept the target's
        // viewport would be noticed.
        shadowTexture->SetRenderTargetFormat(32, 32, 0, 0);
        // Mode 4 turns on generation of all four coordinates, S, T, R and Q.
        shadowTexture->SetCoordinateGeneration(4);
        shadowTexture->SetApplyMode(2);
        shadowTexture->SetMinificationFilter(0);
        shadowTexture->SetMagnificationFilter(0);
        shadowTexture->SetWrap(0, 0);

        light = new Light(Light::Directional);
        // A unit vector, 0.0826 + 0.9174 = 1, pointing down and leaning towards +x. The expected
        // place of the light's camera is a multiple of it, so its length matters.
        light->SetDirection(Vector3f(0.2873479f, -0.9578263f, 0.0f));
        // The light is attached to no node, so an update that walks down from the root would not
        // reach it; it is updated here by hand.
        light->UpdateTransformsAndBounds(-DBL_MAX, true);

        effect = new ShadowMapEffect;
        effect->SetShadowTexture(shadowTexture);
        effect->SetLight(light);
        // Three different values, so that swapped channels would fail the colour check.
        effect->SetCasterColor(ColorRGB(0.25f, 0.5f, 0.75f));

        red = FmTest::MakePlainTexture(255, 0, 0);
        green = FmTest::MakePlainTexture(0, 255, 0);
        white = FmTest::MakePlainTexture(255, 255, 255);
        // Two textures, because the casting pass has to use the first and leave unit 1 off.
        casterEffect = FmTest::TexturedWith({red, green});
        trackEffect = FmTest::TexturedWith({white});
        worldEffect = FmTest::TexturedWith({white});

        node = new Node(4, 4);
        node->SetName("shadowed");
        TriMesh* caster = FmTest::MakeFloor("caster", 1.0f, -0.5f, 0.5f, -0.5f, 0.5f, casterEffect);
        auto* casts = new ShadowState;
        // Only this shape carries the flag, which is why exactly one casting record is expected.
        casts->castsShadow = true;
        caster->SetGlobalState(casts);
        node->AttachChild(caster);
        node->AttachChild(FmTest::MakeFloor("trackShape", 0.0f, -4.0f, 4.0f, -4.0f, 4.0f, trackEffect));
        if (c.worldShape)
            node->AttachChild(FmTest::MakeFloor("worldShape", -0.5f, -8.0f, 8.0f, -8.0f, 8.0f,
                                                c.worldShapeHasEffect ? worldEffect.Get() : nullptr));
        // Fog is switched on for the whole node so the test can see it off in the casting pass and
        // on again in the final draw.
        fog = new FogState;
        fog->enabled = true;
        fog->start = 1.0f;
        fog->end = 100.0f;
        node->SetGlobalState(fog);
        node->AttachEffect(effect);
        node->SetActiveEffect(effect);
        root = new Node(1, 1);
        root->AttachChild(node);
        // Has to come before ExpectedLightMatrices, which reads the world bound of the node.
        FmTest::Prepare(root);

        // From (0, 3, 4), five units along (0, -0.6, -0.8) lead to the origin, so the viewer looks
        // at the middle of the scene.
        viewer = FmTest::MakeCamera(Vector3f(0.0f, 3.0f, 4.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                    Vector3f(0.0f, 0.8f, -0.6f), Vector3f(0.0f, -0.6f, -0.8f), 0.7f, 1.0f,
                                    1000.0f);
        Upload({red, green, white, shadowTexture});
    }

    GLuint NameOf(Texture* texture)
    {
        // Starts at 0, which GL never hands out as a texture name.
        GLuint name = 0;
        manager->GetResourceId(texture, 4, &name);
        return name;
    }

    // The light matrices the pass must arrive at for the viewer's frustum
    // with these sides and far plane.
    void ExpectedLightMatrices(float side, float farPlane, GLfloat view[16], GLfloat projection[16])
    {
        // Only the left and right sides and the far plane change; top, bottom and near stay as
        // Build gave them.
        viewer->SetFrustum(-side, side, -0.7f, 0.7f, 1.0f, farPlane);
        renderer->SetCamera(viewer);
        // SetCamera has loaded the viewer's matrices into GL, so they are read back from there
        // instead of being worked out a second time.
        GLfloat modelView[16];
        GLfloat eyeProjection[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, eyeProjection);
        GLfloat eye[16];
        GLfloat inverse[16];
        // Projection times model-view leads from world to clip space; its inverse leads from clip
        // space back to the world.
        GlPassMatrices::Multiply(eyeProjection, modelView, eye);
        ASSERT_TRUE(GlPassMatrices::Invert(eye, inverse));
        Pointer<Vector3fArray> points;
        // These are the effect's own functions, so the comparison tests the frustum, the bound and
        // the light direction the pass feeds in, not the arithmetic inside them.
        ShadowMapEffect::ComputeFocusedBody(inverse, light->GetDirection(), node->GetWorldBound(), points);
        ASSERT_TRUE(ShadowMapEffect::ComputeLightSpaceMatrices(
            points, viewer->GetLocation(), viewer->GetDirection(), light->GetDirection(), view, projection));
        // Puts back the frustum from Build, so DrawFrame starts from the wide camera and has to do
        // the narrowing itself.
        viewer->SetFrustum(-0.7f, 0.7f, -0.7f, 0.7f, 1.0f, 1000.0f);
        renderer->EndScene();
    }

    Pointer<Texture> shadowTexture, red, green, white;
    Pointer<Light> light;
    Pointer<ShadowMapEffect> effect;
    Pointer<TextureEffect> casterEffect, trackEffect, worldEffect;
    Pointer<FogState> fog;
    Pointer<Node> node, root;
    Pointer<Camera> viewer;
};

void ExpectNear(const GLfloat* actual, const GLfloat* expected, float tolerance, const char* what)
{
    // The tolerance grows with the expected entry: with 1e-4, an entry of 0 may be off by 0.0001
    // and an entry of 50 by 0.0051.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * (1.0f + std::fabs(expected[i])))
            << what << " entry " << i;
}

} // namespace

TEST_P(ShadowMapPass, RendersTheMapFromTheLightAndDrawsTheReceiversWithIt)
{
    Open(64, 64, GetParam());
    // Read from GL instead of assumed to be 0, since the target may have a framebuffer object of
    // its own bound.
    GLint targetFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &targetFramebuffer);

    for (const ReceiverCase& c : ReceiverCases)
    {
        SCOPED_TRACE(c.name);
        renderer->Clear();
        Build(c);
        GLfloat expectedView[16];
        GLfloat expectedProjection[16];
        // The pass should narrow the sides from 0.7 to 0.55 and the far plane from 1000 to 50.
        ExpectedLightMatrices(0.55f, 50.0f, expectedView, expectedProjection);
        GLfloat wideView[16];
        GLfloat wideProjection[16];
        // The matrices without narrowing serve only the comparison further down, which shows that
        // the two frusta can be told apart.
        ExpectedLightMatrices(0.7f, 1000.0f, wideView, wideProjection);
        ASSERT_EQ(effect->GetRenderTargetId(), 0);

        DrawFrame(root, viewer);

        std::vector<DrawRecord> casting;
        std::vector<DrawRecord> final;
        // A record in any state other than CastingPass lands in the final list, where the check
        // for MapComplete would catch it.
        for (const DrawRecord& d : renderer->draws)
            (d.shadowPass == ShadowMapEffect::CastingPass ? casting : final).push_back(d);
        // Only the caster casts; everything is drawn at the end.
        ASSERT_EQ(casting.size(), 1u);
        ASSERT_EQ(final.size(), c.worldShape ? 3u : 2u);

        // The casting pass: into the map's framebuffer at the map's size,
        // without fog or light, texture 0 alone in the caster colour.
        const GLint framebuffer = effect->GetRenderTargetId();
        EXPECT_NE(framebuffer, 0);
        for (const DrawRecord& d : casting)
        {
            SCOPED_TRACE(d.name);
            EXPECT_EQ(d.framebuffer, framebuffer);
            EXPECT_EQ(d.viewport, (std::array<GLint, 4>{0, 0, 32, 32}));
            EXPECT_FALSE(d.fog);
            EXPECT_FALSE(d.lighting);
            EXPECT_EQ(d.allowLighting, 0);
            if (d.effect)
            {
                EXPECT_TRUE(d.unitEnabled[0]);
                EXPECT_EQ(d.unitTexture[0], static_cast<GLint>(NameOf(d.effect->GetTexture(0))));
                EXPECT_FLOAT_EQ(d.unit0Color[0], 0.25f);
                EXPECT_FLOAT_EQ(d.unit0Color[1], 0.5f);
                EXPECT_FLOAT_EQ(d.unit0Color[2], 0.75f);
            }
            EXPECT_FALSE(d.unitEnabled[1]);
        }
        const DrawRecord& caster = casting[0];
        ASSERT_EQ(caster.name, "caster");
        // The caster sits at the origin: its model-view is the light's view.
        ExpectNear(caster.modelView.data(), expectedView, 1e-4f, "light view");
        ExpectNear(caster.projection.data(), expectedProjection, 1e-4f, "light projection");
        // One entry that differs by more than 1e-3 is enough. Without this the matrix checks could
        // pass although the narrowing had no influence.
        bool narrowed = false;
        for (int i = 0; i < 16; ++i)
            narrowed |= std::fabs(wideView[i] - expectedView[i]) > 1e-3f ||
                        std::fabs(wideProjection[i] - expectedProjection[i]) > 1e-3f;
        EXPECT_TRUE(narrowed) << "the narrowed frustum should make other matrices";

        // The final draw: in the target again, with fog, the receivers
        // carrying the map after their own texture.
        for (const DrawRecord& d : final)
        {
            SCOPED_TRACE(d.name);
            EXPECT_EQ(d.shadowPass, ShadowMapEffect::MapComplete);
            EXPECT_EQ(d.framebuffer, targetFramebuffer);
            EXPECT_TRUE(d.fog);
            const bool receiver = d.name == "trackShape" || (d.name == "worldShape" && c.worldShapeHasEffect);
            if (receiver)
            {
                EXPECT_EQ(d.effectTextures, 2);
                EXPECT_EQ(d.lastTexture, shadowTexture.Get());
            }
            else if (d.effect)
            {
                // The caster has two textures of its own, so the count equals that of a receiver
                // and only the last texture tells them apart.
                EXPECT_EQ(d.effectTextures, 2);
                EXPECT_NE(d.lastTexture, shadowTexture.Get());
            }
        }
        // The shadow texture is on the receivers only while they are drawn; afterwards the counts
        // are those Build gave.
        EXPECT_EQ(trackEffect->GetTextureCount(), 1);
        EXPECT_EQ(worldEffect->GetTextureCount(), 1);
        EXPECT_EQ(casterEffect->GetTextureCount(), 2);

        // B x PL x ML.
        const float biasRows[4][4] = {
            {0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}};
        // The bias takes -1 .. 1 to 0 .. 1: 0.5 * -1 + 0.5 = 0 and 0.5 * 1 + 0.5 = 1. The rows are
        // turned into GL's column order, so the 0.5 at row 0, column 3 lands at index 12.
        GLfloat bias[16];
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                bias[4 * k + r] = biasRows[r][k];
        GLfloat expectedTexture[16];
        for (int r = 0; r < 4; ++r)
        {
            for (int k = 0; k < 4; ++k)
            {
                double sum = 0.0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        sum += static_cast<double>(bias[4 * i + r]) * caster.projection[4 * j + i] *
                               caster.modelView[4 * k + j];
                expectedTexture[4 * k + r] = static_cast<float>(sum);
            }
        }
        ExpectNear(effect->GetShadowTextureMatrix(), expectedTexture, 1e-5f, "shadow texture matrix");

        // The light's camera: narrowed frustum, b = (1 + 50) / 2.
        const float b = 25.5f;
        auto* lightCamera = dynamic_cast<ParallelCamera*>(effect->GetLightCamera());
        ASSERT_NE(lightCamera, nullptr);
        float f[6] = {};
        lightCamera->GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        // Gives -51, 51, -51, 51, 25.5 and 127.5. As the camera stands 3b behind the viewer along
        // the light, near b and far 5b reach 2b to either side of the viewer.
        const float expectedFrustum[6] = {-2 * b, 2 * b, -2 * b, 2 * b, b, 5 * b};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(f[i], expectedFrustum[i]) << "frustum " << i;
        const Vector3f d = light->GetDirection();
        // The distance is 3 * 25.5 = 76.5, so x is about -21.98 and y about 76.27.
        EXPECT_NEAR(lightCamera->GetLocation().x, 0.0f - 3 * b * d.x, 1e-4f);
        EXPECT_NEAR(lightCamera->GetLocation().y, 3.0f - 3 * b * d.y, 1e-4f);
        EXPECT_NEAR(lightCamera->GetDirection().y, d.y, 1e-6f);
        EXPECT_EQ(lightCamera->GetParent(), nullptr);
        // The two entries checked are those the pass narrows, so they show that the viewer's
        // camera was put back.
        viewer->GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        EXPECT_FLOAT_EQ(f[1], 0.7f);
        EXPECT_FLOAT_EQ(f[5], 1000.0f);

        // Afterwards: the list empty, the effect kept, the fog on, no
        // filter.
        EXPECT_EQ(node->GetEffectCount(), 0);
        EXPECT_EQ(node->GetActiveEffect(), effect.Get());
        EXPECT_TRUE(fog->enabled);
        // A filter or current effect left behind would also act on later draws.
        EXPECT_EQ(renderer->GetDrawFilter(), nullptr);
        EXPECT_EQ(renderer->GetCurrentShadowMapEffect(), nullptr);

        // The next frame reuses the framebuffer and the camera.
        renderer->Clear();
        DrawFrame(root, viewer);
        EXPECT_EQ(effect->GetRenderTargetId(), framebuffer);
        EXPECT_EQ(effect->GetLightCamera(), lightCamera);
        ASSERT_FALSE(renderer->draws.empty());
        // The first record of the second frame is in the map's framebuffer, so the map is drawn
        // anew before the receivers.
        EXPECT_EQ(renderer->draws.front().framebuffer, framebuffer);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

INSTANTIATE_TEST_SUITE_P(Headless, ShadowMapPass, ::testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const ::testing::TestParamInfo<GlTarget>& info)
                         { return std::string(FmTest::TargetName(info.param)); });
