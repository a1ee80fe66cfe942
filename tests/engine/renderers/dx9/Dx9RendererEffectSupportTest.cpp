/*
 * Checks which effects the renderer accepts under given device capabilities. Each test sets the
 * capabilities before the renderer is made and then asks SupportsEffect. The shader doubles let a
 * test state a program's needs directly, so that each limit can be met exactly or passed by one.
 */
#include "Dx9TestSupport.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"
#include "engine/scene/texture/Texture.h"

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// A program whose Direct3D needs the test sets.
template <typename Base>
class Dx9ProgramDouble : public Base
{
public:
    // Fills only entry 1 of the per-renderer table and stores it while the current renderer kind
    // is 1, then restores the kind. The extra count goes into two fields, so either of them can
    // exceed the limit.
    void SetNeeds(int profile, int instructions, int temporaries, int extra = 0)
    {
        const int kindBefore = CurrentRendererKind;
        CurrentRendererKind = 1;
        const Shader::ClassData table[3] = {
            {},
            {profile, 0, instructions, extra, extra, temporaries, nullptr},
            {},
        };
        this->SetClassData(table);
        CurrentRendererKind = kindBefore;
    }
};

using VertexDouble = Dx9ProgramDouble<VertexShader>;
using PixelDouble = Dx9ProgramDouble<PixelShader>;

TEST_F(Dx9Test, TextureAndUnitLimitsDecideThePlainEffects)
{
    recording->caps.MaxSimultaneousTextures = 2;
    auto renderer = Make(Settings(false));
    Pointer<TextureEffect> textured(new TextureEffect);
    textured->AppendTexture(new Texture);
    textured->AppendTexture(new Texture);
    EXPECT_TRUE(renderer->SupportsEffect(textured));
    textured->AppendTexture(new Texture);
    EXPECT_FALSE(renderer->SupportsEffect(textured)) << "3 textures on 2 units";
    Pointer<ShadowMapEffect> shadow(new ShadowMapEffect);
    // The shadow map effect is refused on two units, and a plain Effect, which has no textures, is
    // refused as well.
    EXPECT_FALSE(renderer->SupportsEffect(shadow));
    Pointer<Effect> plain(new Effect);
    EXPECT_FALSE(renderer->SupportsEffect(plain));
}

TEST_F(Dx9Test, ShaderEffectsNeedTheSwitchTheVersionsAndTheLimits)
{
    recording->caps.VertexShaderVersion = D3dVertexShaderVersion(1, 1);
    recording->caps.PixelShaderVersion = D3dPixelShaderVersion(1, 4);
    recording->caps.MaxVShaderInstructionsExecuted = 128;
    recording->caps.VS20Caps.NumTemps = 12;
    auto renderer = Make(Settings(false));
    Pointer<ShaderEffect> effect(new ShaderEffect);
    Pointer<VertexDouble> vertex(new VertexDouble);
    Pointer<PixelDouble> pixel(new PixelDouble);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    // Exactly at the limits of 128 instructions and 12 temporaries: both are inclusive.
    vertex->SetNeeds(8, 128, 12, 128);
    pixel->SetNeeds(10, 8, 2);
    EXPECT_TRUE(renderer->SupportsEffect(effect));

    renderer->SetShadersEnabled(false);
    EXPECT_FALSE(renderer->SupportsEffect(effect)) << "shaders switched off";
    // Switched on again, so that the refusals below can only come from versions and limits.
    renderer->SetShadersEnabled(true);

    struct Case
    {
        int vertexProfile, instructions, temporaries, extra, pixelProfile;
        const char* why;
    };
    // Each row breaks one condition and keeps the others within bounds, so a refusal points to
    // that condition.
    const Case refused[] = {
        {9, 10, 4, 0, 10, "vertex shader 2.0 on a 1.1 device"},
        {8, 129, 4, 0, 10, "too many instructions"},
        {8, 10, 13, 0, 10, "too many temporaries"},
        {8, 10, 4, 129, 10, "a further count beyond the instruction limit"},
        {8, 10, 4, 0, 11, "pixel shader 2.0 on a 1.4 device"},
    };
    for (const Case& c : refused)
    {
        vertex->SetNeeds(c.vertexProfile, c.instructions, c.temporaries, c.extra);
        pixel->SetNeeds(c.pixelProfile, 8, 2);
        EXPECT_FALSE(renderer->SupportsEffect(effect)) << c.why;
    }
}

} // namespace
