// The Direct3D 9 renderer's global states and lights: each engine state
// becomes the device's render states, each light of the draw a device light.

#include "engine/renderers/dx9/Dx9Renderer.h"

#include "engine/renderers/common/DrawableLights.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Fm3
{

namespace
{

// The entries shown as 0 pass 0 to the device, as does any value past the
// end of the blend tables.
constexpr DWORD SourceBlends[] = {D3DBLEND_ZERO,     D3DBLEND_ONE,         D3DBLEND_DESTCOLOR,
                                  D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                  D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT,
                                  0, 0, 0, 0};
// Not interchangeable with the source table: indices 2 and 3 pick the destination colour there and
// the source colour here, and index 8 is a factor only there.
constexpr DWORD DestinationBlends[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,       D3DBLEND_SRCCOLOR,
                                       D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                       D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, 0, 0, 0, 0};
// The alpha, depth and stencil states share this numbering: index 3 is less-or-equal in each. Only
// the fallback differs, always for the alpha and stencil tests and less-or-equal for the depth
// test.
constexpr DWORD CompareFunctions[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                      D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
constexpr DWORD StencilActions[] = {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE,
                                    D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, D3DSTENCILOP_INVERT};
constexpr DWORD CullFaces[] = {D3DCULL_CCW, D3DCULL_CW};
constexpr DWORD ShadeModes[] = {D3DSHADE_FLAT, D3DSHADE_GOURAUD};
constexpr DWORD FogFunctions[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};

// An entry of a table; a value from a damaged file outside it takes the
// fallback instead of reading past the end.
template <std::size_t N>
DWORD Map(const DWORD (&table)[N], std::int32_t index, DWORD fallback)
{
    // CullFaces has N = 2, so indices 0 and 1 are read while -1 and 2 give the fallback. N comes
    // from the array's type, so a table can grow without a change here.
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : fallback;
}

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Truncates rather than rounds: 0.5 becomes 127.5 and then 127, and 1.0 gives 255. The mask keeps
// the result to 8 bits, so no channel spills into its neighbour when PackColour joins them.
DWORD Channel(float value)
{
    return static_cast<DWORD>(static_cast<std::int32_t>(value * 255.0f)) & 0xFFu;
}

D3DCOLORVALUE ColourValue(const ColorRGBA& color)
{
    return D3DCOLORVALUE{color.r, color.g, color.b, color.a};
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Clamping follows the multiplication, so intensity 2 turns a channel of 0.3 into 0.6 but stops
// one of 0.7 at 1. Alpha is scaled like the colours.
D3DCOLORVALUE Scaled(const ColorRGBA& color, float intensity)
{
    return D3DCOLORVALUE{Clamp01(color.r * intensity), Clamp01(color.g * intensity), Clamp01(color.b * intensity),
                         Clamp01(color.a * intensity)};
}

constexpr D3DCOLORVALUE Black{0.0f, 0.0f, 0.0f, 1.0f};

// The largest range a device light may have, worked out once.
const float MaximumRange = std::sqrt(std::numeric_limits<float>::max());

D3DVECTOR Vector(const Vector3f& v)
{
    return D3DVECTOR{v.x, v.y, v.z};
}

} // namespace

// Joins the channels in the device's 0xAARRGGBB order: opaque red (1, 0, 0, 1) becomes 0xFFFF0000.
DWORD Dx9Renderer::PackColour(const ColorRGBA& color)
{
    return (Channel(color.a) << 24) | (Channel(color.r) << 16) | (Channel(color.g) << 8) | Channel(color.b);
}

void Dx9Renderer::SetAlphaState(AlphaState* state)
{
    if (state->blendEnabled)
    {
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        lastResult = device->SetRenderState(D3DRS_SRCBLEND, Map(SourceBlends, state->sourceBlend, 0));
        lastResult = device->SetRenderState(D3DRS_DESTBLEND, Map(DestinationBlends, state->destinationBlend, 0));
    }
    else
    {
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    if (state->testEnabled)
    {
        lastResult = device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        lastResult = device->SetRenderState(D3DRS_ALPHAFUNC, Map(CompareFunctions, state->testFunction, D3DCMP_ALWAYS));
        // The device compares alpha as an integer from 0 to 255, so a reference of 0.5 is sent as
        // 127.
        lastResult = device->SetRenderState(
            D3DRS_ALPHAREF, static_cast<DWORD>(static_cast<std::int32_t>(state->reference * 255.0f)));
    }
    else
    {
        lastResult = device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    }
}

void Dx9Renderer::SetCullState(CullState* state)
{
    if (!state->enabled)
    {
        lastResult = device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        return;
    }
    // The table names the winding to remove, not the one to keep. The mirrored flip comes after
    // the lookup so that the fallback is reversed too: index 0 gives D3DCULL_CCW, or D3DCULL_CW
    // while reverseCulling is set.
    DWORD mode = Map(CullFaces, state->cullFace, D3DCULL_CCW);
    // A mirrored pass sees the other side of every face.
    if (reverseCulling)
        mode = mode == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_CCW;
    lastResult = device->SetRenderState(D3DRS_CULLMODE, mode);
}

void Dx9Renderer::SetDitherState(DitherState* state)
{
    lastResult = device->SetRenderState(D3DRS_DITHERENABLE, state->enabled ? 1 : 0);
}

void Dx9Renderer::SetFogState(FogState* state)
{
    if (!state->enabled)
    {
        lastResult = device->SetRenderState(D3DRS_FOGENABLE, 0);
        return;
    }
    lastResult = device->SetRenderState(D3DRS_FOGENABLE, 1);
    // The linear function reads the start and end, the two exponential ones read the density; each
    // is sent whichever function is chosen.
    lastResult = device->SetRenderState(D3DRS_FOGSTART, FloatBits(state->start));
    lastResult = device->SetRenderState(D3DRS_FOGEND, FloatBits(state->end));
    lastResult = device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(state->density));
    lastResult = device->SetRenderState(D3DRS_FOGCOLOR, PackColour(state->color));
    // Per-pixel fog takes the table mode, the rest the vertex mode.
    const DWORD function = Map(FogFunctions, state->densityFunction, D3DFOG_LINEAR);
    lastResult = device->SetRenderState(state->quality == 1 ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, function);
}

void Dx9Renderer::SetMaterialState(MaterialState* state)
{
    D3DMATERIAL9 material{};
    material.Diffuse = ColourValue(state->diffuse);
    material.Ambient = ColourValue(state->ambient);
    material.Specular = ColourValue(state->specular);
    material.Emissive = ColourValue(state->emissive);
    material.Power = state->shininess;
    lastResult = device->SetMaterial(&material);
    // Vertex colours, when a draw has them, stand for the diffuse colour.
    lastResult = device->SetRenderState(D3DRS_COLORVERTEX, 1);
    // Diffuse and specular come from the vertex's two colours, and the device falls back to the
    // material set above when the vertices have none. Ambient and emissive are tied to the
    // material.
    lastResult = device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    lastResult = device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    lastResult = device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    lastResult = device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
}

void Dx9Renderer::SetShadeState(ShadeState* state)
{
    lastResult = device->SetRenderState(D3DRS_SHADEMODE, Map(ShadeModes, state->mode, D3DSHADE_GOURAUD));
}

void Dx9Renderer::SetWireframeState(WireframeState* state)
{
    lastResult = device->SetRenderState(D3DRS_FILLMODE, state->enabled ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void Dx9Renderer::SetZBufferState(ZBufferState* state)
{
    // The depth buffer itself stays on; a disabled state lets everything pass.
    lastResult = device->SetRenderState(
        D3DRS_ZFUNC, state->enabled ? Map(CompareFunctions, state->compare, D3DCMP_LESSEQUAL) : D3DCMP_ALWAYS);
    // Sent whether or not the test is enabled: a disabled state that is writable still stores its
    // depth, which the device would not do with its depth buffer turned off.
    lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, state->writable ? 1 : 0);
}

void Dx9Renderer::SetStencilBufferState(StencilBufferState* state)
{
    if (state->enabled)
    {
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
        lastResult = device->SetRenderState(D3DRS_STENCILFUNC, Map(CompareFunctions, state->compare, D3DCMP_ALWAYS));
        lastResult = device->SetRenderState(D3DRS_STENCILREF, static_cast<DWORD>(state->reference));
        lastResult = device->SetRenderState(D3DRS_STENCILMASK, state->mask);
        // One of these three actions runs for a pixel: the stencil-fail one if the stencil test
        // fails, otherwise the depth-fail or the pass one, depending on the depth test.
        lastResult = device->SetRenderState(D3DRS_STENCILPASS, Map(StencilActions, state->onDepthPass, D3DSTENCILOP_KEEP));
        lastResult = device->SetRenderState(D3DRS_STENCILFAIL, Map(StencilActions, state->onStencilFail, D3DSTENCILOP_KEEP));
        lastResult = device->SetRenderState(D3DRS_STENCILZFAIL, Map(StencilActions, state->onDepthFail, D3DSTENCILOP_KEEP));
    }
    else
    {
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 0);
        lastResult = device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    }
    // The lowest bit only, as in the OpenGL back end.
    lastResult = device->SetRenderState(D3DRS_STENCILWRITEMASK, state->writable ? 1u : 0u);
}

void Dx9Renderer::SetColorState(ColorState*)
{
}

// --- Lights -------------------------------------------------------------------

template <typename Owner>
void Dx9Renderer::SwitchLightsOn(const Owner* owner, int flags)
{
    // Cleared before the visit because EnableLight raises it for a light with a visible specular
    // colour. It is read after the visit and again in SwitchLightsOff.
    specularUsed = 0;
    const int count = UsableLights(owner, maxLights);
    if (count <= 0)
        return;
    VisitLightsOn(owner, count, [&](int i, Light* light) { EnableLight(flags, i, light); });
    lastResult = device->SetRenderState(D3DRS_LIGHTING, 1);
    if (specularUsed)
        lastResult = device->SetRenderState(D3DRS_SPECULARENABLE, 1);
}

template <typename Owner>
void Dx9Renderer::SwitchLightsOff(const Owner* owner)
{
    // Counted afresh, not remembered from SwitchLightsOn, and the visit's index is the device's
    // light slot. The owner and its lights must therefore stay the same between the two calls, or
    // a slot could stay lit. With no usable light both calls leave the lighting state alone.
    const int count = UsableLights(owner, maxLights);
    if (count <= 0)
        return;
    VisitLightsOn(owner, count, [&](int i, Light* light) { DisableLight(i, light); });
    lastResult = device->SetRenderState(D3DRS_LIGHTING, 0);
    // Still holds what SwitchLightsOn found, so specular is switched off only if that call
    // switched it on. It must be tested before it is cleared.
    if (specularUsed)
        lastResult = device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    specularUsed = 0;
}

void Dx9Renderer::EnableLighting(int flags)
{
    SwitchLightsOn(currentGeometry, flags);
}

void Dx9Renderer::EnableLighting2(int flags)
{
    SwitchLightsOn(currentLockableGeometry, flags);
}

void Dx9Renderer::DisableLighting()
{
    SwitchLightsOff(currentGeometry);
}

void Dx9Renderer::DisableLighting2()
{
    SwitchLightsOff(currentLockableGeometry);
}

// The bits of flags choose which parts of the light reach the device: 1 for ambient, 2 for
// diffuse, 4 for specular. Flags of 3 send ambient and diffuse and leave specular black.
void Dx9Renderer::EnableLight(int flags, int index, Light* light)
{
    if (!light || index < 0)
        return;
    // Direct3D lets an index be enabled before a light is set there and gives it default
    // properties; the SetLight call at the end replaces them.
    lastResult = device->LightEnable(static_cast<DWORD>(index), 1);

    D3DLIGHT9 record{};
    // With the range at its maximum, distance does not cut the light off; any fading comes from
    // the attenuation factors below.
    record.Range = MaximumRange;
    record.Falloff = 1.0f;
    record.Theta = 0.0f;
    record.Phi = 0.0f;
    const int type = light->GetLightType();
    const float intensity = light->GetIntensity();
    record.Ambient = (flags & 1) ? Scaled(light->GetAmbient(), intensity) : Black;
    record.Diffuse = ((flags & 2) && type != Light::Ambient) ? Scaled(light->GetDiffuse(), intensity) : Black;
    if ((flags & 4) && type != Light::Ambient)
    {
        record.Specular = Scaled(light->GetSpecular(), intensity);
        if (record.Specular.r > 0.0f || record.Specular.g > 0.0f || record.Specular.b > 0.0f)
            specularUsed = 1;
    }
    else
    {
        record.Specular = Black;
    }
    if (light->IsAttenuated())
    {
        record.Attenuation0 = light->GetConstant();
        record.Attenuation1 = light->GetLinear();
        record.Attenuation2 = light->GetQuadratic();
    }
    else
    {
        // The device divides the light by a0 + a1 * d + a2 * d * d, so 1, 0, 0 keeps full strength
        // at any distance d.
        record.Attenuation0 = 1.0f;
        record.Attenuation1 = 0.0f;
        record.Attenuation2 = 0.0f;
    }

    // Placed by the light's local frame.
    const Vector3f direction = light->local.GetRotate().GetColumn(0);
    const Vector3f location = light->local.GetTranslate();
    switch (type)
    {
    // Direct3D has no ambient light type, so a directional light carries the ambient colour, with
    // diffuse and specular already black. The direction does not affect the ambient part, but the
    // device wants a non-zero one.
    case Light::Ambient:
        record.Type = D3DLIGHT_DIRECTIONAL;
        record.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        break;
    case Light::Directional:
        record.Type = D3DLIGHT_DIRECTIONAL;
        record.Direction = Vector(direction);
        break;
    case Light::Point:
        record.Type = D3DLIGHT_POINT;
        record.Position = Vector(location);
        break;
    default:
        record.Type = D3DLIGHT_SPOT;
        record.Position = Vector(location);
        record.Direction = Vector(direction);
        // Phi is the angle of the whole cone, so the light's angle from the axis is doubled: 0.4
        // gives 0.8 radians. A Theta of 0 leaves no inner cone of full strength, so the exponent
        // shapes the beam from its axis outwards.
        record.Phi = 2.0f * light->GetAngle();
        record.Theta = 0.0f;
        record.Falloff = light->GetExponent();
        break;
    }
    lastResult = device->SetLight(static_cast<DWORD>(index), &record);
}

// Only switches the slot off; the device keeps its light record until EnableLight sets that index
// again.
void Dx9Renderer::DisableLight(int index, Light*)
{
    if (index >= 0)
        lastResult = device->LightEnable(static_cast<DWORD>(index), 0);
}

} // namespace Fm3
