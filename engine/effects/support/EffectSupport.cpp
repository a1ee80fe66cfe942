/*
 * Decides whether a renderer can draw an effect by comparing what the effect asks for with a
 * filled EffectSupportLimits. IsEffectSupported rejects null and too many textures first, then
 * picks a rule by the effect's class. Shader effects go on to SupportsShaders, which tests the
 * vertex program against profile and resource limits but the pixel program by its profile alone.
 * The functions keep no state.
 */
#include "engine/effects/support/EffectSupport.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

namespace
{

constexpr int OpenGLKind = 0;
constexpr int Direct3DKind = 1;
// Profiles 8 to 11 are the Direct3D shader versions.
constexpr int FirstDirect3DProfile = 8;
constexpr int ProfileCount = 12;

bool HasProfileBit(std::uint32_t profiles, int profile)
{
    // The shift needs a profile from 0 to 31, and both calls check the range first. With profiles
    // 0x300, profile 9 gives 0x300 >> 9 = 1, so true.
    return ((profiles >> profile) & 1u) != 0;
}

bool OffersProfile(const EffectSupportLimits& limits, int profile)
{
    if (limits.rendererKind == OpenGLKind)
        return profile >= 0 && profile < FirstDirect3DProfile && HasProfileBit(limits.profiles, profile);
    if (profile >= FirstDirect3DProfile && profile < ProfileCount)
        return HasProfileBit(limits.profiles, profile);
    return true;
}

bool RunsVertexProgram(const EffectSupportLimits& limits, const Shader& shader)
{
    if (!OffersProfile(limits, shader.GetProgramProfile()))
        return false;
    if (limits.rendererKind == OpenGLKind)
    {
        return shader.GetInstructionCount() <= limits.maxInstructions &&
               shader.GetParameterLimit() <= limits.maxParameters;
    }
    // On Direct3D maxParameters counts constant registers, so it is held against the constant
    // count, not the parameter limit that OpenGL compares.
    if (shader.GetConstantCount() > limits.maxParameters)
        return false;
    // Without the sign test a limit of -1 would refuse even a program of 0 instructions.
    if (limits.maxInstructions >= 0 && shader.GetInstructionCount() > limits.maxInstructions)
        return false;
    return shader.GetTempRegisters() <= limits.maxTemporaries &&
           shader.GetExtraLimit1() <= limits.extraLimit1 && shader.GetExtraLimit2() <= limits.extraLimit2;
}

bool SupportsShaders(const EffectSupportLimits& limits, const ShaderEffect& effect)
{
    if (!limits.shadersEnabled)
        return false;
    if (limits.rendererKind != OpenGLKind && limits.rendererKind != Direct3DKind)
        return false;
    // An absent program passes, so an effect with neither shader is accepted here.
    if (const VertexShader* vertex = effect.GetVertexShader())
    {
        if (!RunsVertexProgram(limits, *vertex))
            return false;
    }
    if (const PixelShader* pixel = effect.GetPixelShader())
    {
        if (!OffersProfile(limits, pixel->GetProgramProfile()))
            return false;
    }
    return true;
}

} // namespace

bool IsEffectSupported(const EffectSupportLimits& limits, const Effect* effect)
{
    if (!effect)
        return false;
    if (effect->GetTextureCount() > limits.textureUnits)
        return false;
    if (effect->IsKindOf(ShaderEffect::ClassType()))
        return SupportsShaders(limits, *static_cast<const ShaderEffect*>(effect));
    if (effect->IsKindOf(ShadowMapEffect::ClassType()))
        return limits.rendererKind == OpenGLKind && limits.shadowMaps;
    if (effect->IsKindOf(TextureEffect::ClassType()))
        return true;
    return effect->IsKindOf(AlphaSpotEffect::ClassType());
}

} // namespace Fm3
