#pragma once

#include <cstdint>

namespace Fm3
{

class Effect;

// What a renderer's device offers the effects it is asked to draw. A back
// end fills it from its device once (or whenever asked) and answers
// Renderer::SupportsEffect through IsEffectSupported.
struct EffectSupportLimits
{
    // The asking renderer's kind, as it sets CurrentRendererKind: 0 OpenGL,
    // 1 Direct3D 9. Any other kind runs no programs and no shadow maps.
    int rendererKind = 0;
    int textureUnits = 0;
    // The renderer's shaders-enabled flag.
    bool shadersEnabled = false;
    // Bit p set: the device runs program profile p. OpenGL: the extension
    // ShaderProfileNames[p] is present and the program queries are loaded
    // (bits 8 to 11 never count). Direct3D 9: bits 8 to 11 for vertex shader
    // 1.1 and 2.0 and pixel shader 1.0 and 2.0; other profiles need no bit.
    std::uint32_t profiles = 0;
    // Vertex programs. OpenGL: the maximum instructions and local
    // parameters. Direct3D 9: executed instructions (below 0: unlimited),
    // constant registers and temporaries.
    int maxInstructions = 0;
    int maxParameters = 0;
    int maxTemporaries = 0;
    // Direct3D 9: the two device values a vertex shader's further limits
    // must not exceed.
    int extraLimit1 = 0;
    int extraLimit2 = 0;
    // OpenGL: what the shadow-map pass needs (framebuffer objects, texture
    // combiners, more than two texture units, textures of 1024 and more).
    bool shadowMaps = false;
};

// Whether a renderer with these limits draws the effect: never an effect
// with more textures than texture units; shader effects (skinning effects
// too) while shaders are on and their programs' profiles and limits are
// met; shadow-map effects on OpenGL when it can render them; texture and
// alpha-spot effects always; every other class never. False for null.
bool IsEffectSupported(const EffectSupportLimits& limits, const Effect* effect);

} // namespace Fm3
