/*
 * Checks the decision whether a device can run an effect, first as a plain function of device
 * limits and effect, then through a renderer that picks the effect of a mesh. The table tests
 * start from a device that passes and alter its limits, so a refusal points to the altered value.
 * The last test follows the consequence: when the skinning effect is refused, another effect
 * becomes active and the controller skins the arrays itself. Programs are made for the current
 * value of CurrentRendererKind, so that global must be set before an effect is built and is
 * restored after each test.
 */
#include "engine/effects/EffectsTestSupport.h"
#include "engine/scene/RecordingRenderer.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/support/EffectSupport.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace Fm3;

// An OpenGL device with the vertex-program-3 profile and room for the
// skinning program.
EffectSupportLimits OpenGLDevice()
{
    // The limits 57 and 255 are exactly what the skinning program needs: the table expects 56
    // instructions or 254 parameters to be refused. The fields for temporaries and the two extra
    // limits are not set, as the OpenGL cases do not depend on them.
    EffectSupportLimits limits;
    limits.rendererKind = 0;
    limits.textureUnits = 4;
    limits.shadersEnabled = true;
    limits.profiles = (1u << 0) | (1u << 3) | (1u << 4);
    limits.maxInstructions = 57;
    limits.maxParameters = 255;
    limits.shadowMaps = true;
    return limits;
}

// A Direct3D 9 device with vertex shader 2.0 and pixel shader 2.0.
EffectSupportLimits Direct3DDevice()
{
    // The profile bits 8 to 11 do not overlap the OpenGL ones, which lie below 8. Both extra
    // limits sit at the smallest accepted value, since the table expects 0 and 9 to be refused.
    EffectSupportLimits limits;
    limits.rendererKind = 1;
    limits.textureUnits = 4;
    limits.shadersEnabled = true;
    limits.profiles = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
    limits.maxInstructions = -1; // unlimited
    limits.maxParameters = 256;
    limits.maxTemporaries = 12;
    limits.extraLimit1 = 1;
    limits.extraLimit2 = 10;
    return limits;
}

// SetUp just remembers the renderer kind; it is SkinningEffectFor that changes it, possibly
// several times in one test, and TearDown undoes them all at once.
class EffectSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EffectsTesting::InstallEffectsFactories();
        kindBefore = CurrentRendererKind;
    }
    void TearDown() override { CurrentRendererKind = kindBefore; }

    // A skinning effect whose programs were made while the given renderer
    // kind existed; its program has ten constants once built.
    Pointer<ShaderEffect> SkinningEffectFor(int kind, bool withPixel)
    {
        // Has to come before the shaders are created, because they take their program for the kind
        // that is current at that moment.
        CurrentRendererKind = kind;
        Pointer<ShaderEffect> effect(new SkinningEffect);
        Pointer<SkinningData> data(new SkinningData);
        data->AppendBone(new Node, Matrix4f());
        Pointer<SkinningShader> shader(new SkinningShader);
        shader->SetSkinningData(data);
        // Builds the ten constants now, so that the Direct3D cases have a number to hold against
        // the registers: 9 are too few and 10 are enough.
        shader->UpdateConstants();
        effect->SetVertexShader(shader);
        if (withPixel)
            effect->SetPixelShader(new PixelShader);
        return effect;
    }

    std::int32_t kindBefore = 3;
};

TEST_F(EffectSupportTest, ShaderEffectsNeedShadersProfilesAndLimits)
{
    // The three calls leave CurrentRendererKind at 1, yet the OpenGL rows must still pass, so the
    // verdict has to rest on the limits and the effect. These pointers also keep the effects alive
    // for the raw pointers in the table.
    const Pointer<ShaderEffect> openGL = SkinningEffectFor(0, false);
    const Pointer<ShaderEffect> openGLWithPixel = SkinningEffectFor(0, true);
    const Pointer<ShaderEffect> direct3D = SkinningEffectFor(1, true);
    struct Case
    {
        const char* what;
        ShaderEffect* effect;
        void (*change)(EffectSupportLimits&);
        bool direct3DDevice;
        bool supported;
    };
    // Clearing bit 3 leaves the OpenGL device with bits 0 and 4, which do not stand in for the
    // missing profile. The value 0xffffff00 offers every bit from 8 up but none below, so the
    // needed bit 3 is absent there as well. Limits are inclusive: a device that offers exactly
    // what is needed passes.
    const Case cases[] = {
        {"OpenGL, all met", openGL, [](EffectSupportLimits&) {}, false, true},
        {"shaders off", openGL, [](EffectSupportLimits& l) { l.shadersEnabled = false; }, false, false},
        {"no vertex-program-3 profile (llvmpipe)", openGL,
         [](EffectSupportLimits& l) { l.profiles &= ~(1u << 3); }, false, false},
        {"one instruction short", openGL, [](EffectSupportLimits& l) { l.maxInstructions = 56; }, false,
         false},
        {"one parameter short", openGL, [](EffectSupportLimits& l) { l.maxParameters = 254; }, false, false},
        {"pixel program of profile 0 offered", openGLWithPixel, [](EffectSupportLimits&) {}, false, true},
        {"pixel program's profile missing", openGLWithPixel,
         [](EffectSupportLimits& l) { l.profiles &= ~1u; }, false, false},
        {"Direct3D profiles never count on OpenGL", openGL,
         [](EffectSupportLimits& l) { l.profiles = 0xffffff00u; }, false, false},
        {"Direct3D, all met", direct3D, [](EffectSupportLimits&) {}, true, true},
        {"no vertex shader 2.0", direct3D, [](EffectSupportLimits& l) { l.profiles &= ~(1u << 9); }, true,
         false},
        {"fewer registers than constants", direct3D, [](EffectSupportLimits& l) { l.maxParameters = 9; },
         true, false},
        {"exactly as many registers as constants", direct3D,
         [](EffectSupportLimits& l) { l.maxParameters = 10; }, true, true},
        {"too few executed instructions", direct3D, [](EffectSupportLimits& l) { l.maxInstructions = 82; },
         true, false},
        {"too few temporaries", direct3D, [](EffectSupportLimits& l) { l.maxTemporaries = 3; }, true, false},
        {"first device value below its limit", direct3D, [](EffectSupportLimits& l) { l.extraLimit1 = 0; },
         true, false},
        {"second device value below its limit", direct3D, [](EffectSupportLimits& l) { l.extraLimit2 = 9; },
         true, false},
        {"no renderer that runs programs", direct3D, [](EffectSupportLimits& l) { l.rendererKind = 2; }, true,
         false},
    };
    for (const Case& c : cases)
    {
        // The limits are made afresh for each row, so a change does not carry over into the next.
        EffectSupportLimits limits = c.direct3DDevice ? Direct3DDevice() : OpenGLDevice();
        c.change(limits);
        EXPECT_EQ(IsEffectSupported(limits, c.effect), c.supported) << c.what;
    }
}

TEST_F(EffectSupportTest, TexturesShadowMapsAndOtherEffects)
{
    // One texture comes from the constructor and one is appended, so the effect needs two units.
    Pointer<TextureEffect> textured(new TextureEffect(new Texture, nullptr));
    textured->AppendTexture(new Texture);
    Pointer<ShadowMapEffect> shadowMap(new ShadowMapEffect);
    Pointer<Effect> plain(new Effect);
    Pointer<VertexColorEffect> colored(new VertexColorEffect(new ColorRGBAArray(0, nullptr, 1)));
    struct Case
    {
        const char* what;
        Effect* effect;
        EffectSupportLimits limits;
        bool supported;
    };
    EffectSupportLimits oneUnit = OpenGLDevice();
    oneUnit.textureUnits = 1;
    EffectSupportLimits noRenderTargets = OpenGLDevice();
    noRenderTargets.shadowMaps = false;
    EffectSupportLimits direct3DWithTargets = Direct3DDevice();
    // Render targets are switched on here so that the refusal of the shadow map comes from the
    // renderer kind and not from a missing capability.
    direct3DWithTargets.shadowMaps = true;
    // The plain and vertex colour effects are refused even on capable devices, so support is
    // granted only to effect types that the check knows. A null effect must give false as well.
    const Case cases[] = {
        {"two textures on four units", textured, OpenGLDevice(), true},
        {"two textures on one unit", textured, oneUnit, false},
        {"texture effect on Direct3D", textured, Direct3DDevice(), true},
        {"shadow map on OpenGL", shadowMap, OpenGLDevice(), true},
        {"shadow map without render targets", shadowMap, noRenderTargets, false},
        {"shadow map on Direct3D", shadowMap, direct3DWithTargets, false},
        {"plain effect", plain, OpenGLDevice(), false},
        {"vertex colour effect", colored, Direct3DDevice(), false},
        {"no effect", nullptr, OpenGLDevice(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEffectSupported(c.limits, c.effect), c.supported) << c.what;
}

// Through a renderer: a mesh whose skinning effect the device cannot run
// falls back to its next effect, and its skinning runs on the processor.
TEST_F(EffectSupportTest, ARefusedSkinningEffectLeavesTheMeshToTheProcessor)
{
    const Pointer<ShaderEffect> skinning = SkinningEffectFor(0, false);
    Pointer<TextureEffect> fallback(new TextureEffect(new Texture, nullptr));
    Pointer<TriMesh> mesh(new TriMesh(EffectsTesting::MakeArray<Vector3fArray>({Vector3f(1.0f, 0.0f, 0.0f)}),
                                      EffectsTesting::MakeArray<IntArray>({0, 0, 0}), false, false));
    // The attachment order matters: the effect attached last is tried first. The skinning effect
    // therefore gets the first chance, and the texture effect is what remains when it is refused.
    mesh->AttachEffect(fallback);
    mesh->AttachEffect(skinning);

    EffectSupportLimits llvmpipe = OpenGLDevice();
    llvmpipe.profiles = (1u << 0) | (1u << 4); // the ARB profiles only
    RecordingRenderer renderer;
    // The callback holds the limits by reference, so they must outlive the calls made through the
    // renderer.
    renderer.supportCheck = [&](Effect* effect) { return IsEffectSupported(llvmpipe, effect); };
    mesh->SelectEffect(&renderer, 0);
    EXPECT_EQ(mesh->GetActiveEffect(), fallback.Get());
    ASSERT_FALSE(renderer.calls.empty());
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // first recorded call was the support question.
    EXPECT_EQ(renderer.calls[0].rfind("SupportsEffect(", 0), 0u);

    Matrix4f identity;
    for (int i = 0; i < 4; ++i)
        identity(i, i) = 1.0f;
    Pointer<Node> bone(new Node);
    bone->world.SetTranslate(Vector3f(0.0f, 2.0f, 0.0f));
    Pointer<SkinningData> data(new SkinningData);
    data->AppendBone(bone, identity);
    SkinningInfluenceList list(1, 1);
    list.Append(SkinningInfluence{0, 1.0});
    data->AppendInfluences(list);
    Pointer<SkinningController> controller(new SkinningController);
    controller->SetData(data);
    mesh->AttachController(controller);
    // The active effect has no vertex program now, so Update writes the arrays: (1, 0, 0) moved by
    // the bone gives (1, 2, 0).
    ASSERT_TRUE(controller->Update(1.0));
    EXPECT_EQ(mesh->GetVertices()->GetData()[0].x, 1.0f);
    EXPECT_EQ(mesh->GetVertices()->GetData()[0].y, 2.0f);

    // With the profile the skinning effect is chosen and the program fed.
    RecordingRenderer capable;
    const EffectSupportLimits full = OpenGLDevice();
    capable.supportCheck = [&](Effect* effect) { return IsEffectSupported(full, effect); };
    // Selecting again on the same mesh must replace the earlier choice. The texture effect would
    // be supported here too, so the result also shows which of the two is preferred.
    mesh->SelectEffect(&capable, 0);
    EXPECT_EQ(mesh->GetActiveEffect(), skinning.Get());
}

} // namespace
