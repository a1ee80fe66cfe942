// The base class's draw path: from a scene root through culling to the fixed
// sequence of back-end calls for each visible object, the global-state cache
// and the shader constant sources.

#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/TextureManager.h"

#include <cmath>

namespace Fm3
{

namespace
{

// Each name serves both the Start and the Stop call of its section, which keeps the pairs matched.
const char* const DrawSceneSection = "Renderer::DrawScene";
const char* const DrawPrimitiveSection = "Renderer::DrawPrimitive";
const char* const DrawPrimitive2Section = "Renderer::DrawPrimitive2";

// The texture pass of DrawPrimitive and DrawShader: the effect's textures on
// the first units, then those of the current node effect on the units after
// them; each group is bounded by the number of units on its own.
inline void TexturePass(Renderer* renderer, int maxUnits, Effect* effect, Effect* nodeEffect,
                        void (Renderer::*operation)(int, int, Effect*))
{
    if (!effect && !nodeEffect)
        return;
    // The unit number runs on across both groups while the texture index restarts at 0. With two
    // own textures, one node texture and maxUnits of 4, the calls are (0, 0) and (1, 1) for
    // effect, then (2, 0) for nodeEffect. Enabling and disabling share this walk, so both reach
    // the same units as long as the effects do not change in between.
    int unit = 0;
    const int own = effect ? effect->GetTextureCount() : 0;
    for (int i = 0; i < own && i < maxUnits; ++i)
        (renderer->*operation)(unit++, i, effect);
    const int node = nodeEffect ? nodeEffect->GetTextureCount() : 0;
    for (int j = 0; j < node && j < maxUnits; ++j)
        (renderer->*operation)(unit++, j, nodeEffect);
}

// No node effect takes part here, so unit and texture index are the same number. A null effect
// counts as zero textures and causes no calls.
void TexturePass2(Renderer* renderer, int maxUnits, LockableEffect* effect,
                  void (Renderer::*operation)(int, int, LockableEffect*))
{
    const int count = effect ? effect->GetTextureCount() : 0;
    for (int i = 0; i < count && i < maxUnits; ++i)
        (renderer->*operation)(i, i, effect);
}

// Remembers which colour arrays a draw switched on, so that its closing steps switch off just
// those.
enum class ColorArrays
{
    None,
    RGBA,
    RGB
};

// Fills one shader constant; result must have room for four floats.
void Write(float* result, float x, float y, float z, float w)
{
    result[0] = x;
    result[1] = y;
    result[2] = z;
    result[3] = w;
}

void Write(float* result, const ColorRGBA& color)
{
    Write(result, color.r, color.g, color.b, color.a);
}

// Callers pass w of 1 for a position and 0 for a direction, so that the translation in a 4x4
// matrix moves positions only.
void Write(float* result, const Vector3f& v, float w)
{
    Write(result, v.x, v.y, v.z, w);
}

} // namespace

// --- Scene walk ---------------------------------------------------------------

void Renderer::DrawScene(Spatial* root)
{
    // The section is opened and closed even for a null root, so Start and Stop stay paired.
    statisticsTimer->Start(DrawSceneSection);
    if (root)
    {
        // The camera update runs ahead of the cull-and-draw walk, so the walk meets the tree as
        // adjusted to this camera.
        root->UpdateForCamera(camera);
        root->CullAndDraw(this, false);
        if (deferredDraw)
        {
            // While deferredDraw is set, DrawNode and DrawGeometry only record what they are
            // given, and this callback then works from the finished list. deferredCount still
            // tells how many entries are valid, so it may be reset only after the call.
            deferredDraw(this);
            // The entries stay; the next scene overwrites them from index 0.
            deferredCount = 0;
        }
    }
    statisticsTimer->Stop(DrawSceneSection);
}

void Renderer::DrawNode(Node* node)
{
    if (deferredDraw)
    {
        // Object and kind go to the same index, false for a node and true for a geometry, and the
        // count advances once for both. The current node and its effect stay untouched on this
        // path.
        deferredObjects.SetElement(deferredCount, node);
        deferredKinds.SetElement(deferredCount, false);
        ++deferredCount;
        return;
    }
    // A node with an effect inside the subtree of another one hands the
    // outer node and its effect back when it is done, so that the outer
    // pass goes on with them.
    Node* const outerNode = currentNode;
    Effect* const outerEffect = currentNodeEffect;
    currentNode = node;
    // Draw functions take no arguments and read their input from members, so node and effect must
    // both be in place before the call. A node without an active effect, or with an effect that
    // has no draw function, draws nothing itself.
    currentNodeEffect = node->GetActiveEffect();
    if (currentNodeEffect)
    {
        if (Effect::DrawFunction draw = currentNodeEffect->GetDrawFunction())
            (this->*draw)();
    }
    currentNodeEffect = outerEffect;
    currentNode = outerNode;
}

void Renderer::DrawGeometry(Geometry* geometry)
{
    // The filter is asked before the deferral, so a rejected geometry is neither drawn nor
    // recorded.
    if (drawFilter && !drawFilter->AcceptsGeometry(geometry))
        return;
    if (deferredDraw)
    {
        deferredObjects.SetElement(deferredCount, geometry);
        deferredKinds.SetElement(deferredCount, true);
        ++deferredCount;
        return;
    }
    currentGeometry = geometry;
    currentEffect = geometry->GetActiveEffect();
    // A geometry without an effect falls back to DrawPrimitive. An effect that is present but has
    // a null draw function suppresses the draw instead.
    Effect::DrawFunction draw = currentEffect ? currentEffect->GetDrawFunction() : &Renderer::DrawPrimitive;
    if (draw)
        (this->*draw)();
    // Cleared so that DrawPrimitive or DrawShader, when later called for a node's effect, finds no
    // geometry and returns at once rather than drawing this one again.
    currentEffect = nullptr;
    currentGeometry = nullptr;
}

// Takes a shorter way than DrawGeometry: no filter, no deferral and no draw function chosen by the
// effect. DrawPrimitive2 reads the two members set here, and both are cleared afterwards.
void Renderer::DrawLockableGeometry(LockableGeometry* geometry)
{
    currentLockableGeometry = geometry;
    currentLockableEffect = geometry->GetEffect();
    DrawPrimitive2();
    currentLockableEffect = nullptr;
    currentLockableGeometry = nullptr;
}

void Renderer::DrawScreenGeometry(Geometry* geometry)
{
    // DrawPrimitive and DrawShader test this flag to choose between the world and the screen
    // transformation. World space is the normal setting, hence the 1 afterwards.
    worldTransformation = 0;
    DrawGeometry(geometry);
    worldTransformation = 1;
}

// --- State cache --------------------------------------------------------------

void Renderer::SetGlobalStates(GlobalState* const* states)
{
    if (!states)
        return;
    // Kind 10 (shadow) never reaches the back end. Most draws find every
    // state already passed on, so the loop only compares.
    for (int kind = 0; kind < AllowedStateKindCount; ++kind)
    {
        // An empty slot is replaced by the default of its kind; otherwise the state of the
        // geometry drawn before would stay in force. The comparison is by pointer, so another
        // object with equal values is passed on again, while the same object is not. A kind that
        // is not allowed keeps its cache entry, which goes on naming the state last passed on.
        GlobalState* state = GlobalState::OrDefault(states[kind], kind);
        if (allowState[kind] && state && state != stateCache[kind].Get())
            PassStateOn(kind, state);
    }
}

// Records the state as the current one of its kind and hands it to the matching back-end setter.
// The casts rely on the caller giving a state whose type fits kind, as the slot order in
// SetGlobalStates does.
void Renderer::PassStateOn(int kind, GlobalState* state)
{
    stateCache[kind] = state;
    switch (kind)
    {
        case GlobalState::Alpha:
            SetAlphaState(static_cast<AlphaState*>(state));
            break;
        case GlobalState::Cull:
            SetCullState(static_cast<CullState*>(state));
            break;
        case GlobalState::Dither:
            SetDitherState(static_cast<DitherState*>(state));
            break;
        case GlobalState::Fog:
            SetFogState(static_cast<FogState*>(state));
            break;
        case GlobalState::Material:
            SetMaterialState(static_cast<MaterialState*>(state));
            break;
        case GlobalState::Shade:
            SetShadeState(static_cast<ShadeState*>(state));
            break;
        case GlobalState::Wireframe:
            SetWireframeState(static_cast<WireframeState*>(state));
            break;
        case GlobalState::ZBuffer:
            SetZBufferState(static_cast<ZBufferState*>(state));
            break;
        case GlobalState::StencilBuffer:
            SetStencilBufferState(static_cast<StencilBufferState*>(state));
            break;
        // Colour states arrive here, as does any kind without a case of its own, so a new kind
        // needs its own case above.
        default:
            SetColorState(static_cast<ColorState*>(state));
            break;
    }
}

// --- Built-in draw functions --------------------------------------------------

void Renderer::DrawPrimitive()
{
    // A plain effect attached to a node is called without a geometry.
    Geometry* geometry = currentGeometry;
    if (!geometry)
        return;
    Effect* effect = currentEffect;
    // A geometry whose picture is missing (or still loading) is drawn as
    // nothing: drawn, it would show the texture bound before in its place.
    if (allowTextures && textureManager && effect)
    {
        // Looks at the geometry's own effect only, and just at textures that get a unit: with
        // maxTextureUnits of 2, a missing third picture does not hold back the draw. The return
        // lies ahead of the timer and the first back-end call, so nothing has to be undone.
        for (int i = 0; i < effect->GetTextureCount() && i < maxTextureUnits; ++i)
        {
            if (textureManager->IsWithoutPicture(effect->GetTexture(i)))
                return;
        }
    }
    StatisticsTimer* timer = geometry->GetProfilingTimer();
    if (timer)
        timer->Start(DrawPrimitiveSection);
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    // From here to DrawElements, each step that switches something on has a partner after the
    // draw, guarded by the same flag or local. A step added on one side needs its counterpart on
    // the other, or its setting would carry over into the next draw. BeginPrimitive itself has no
    // partner.
    BeginPrimitive();
    if (allowLighting)
        EnableLighting(7);
    EnableVertices();
    // Kept in a local so that DisableNormals runs exactly when EnableNormals did.
    const bool normals = allowNormals && geometry->GetNormals();
    if (normals)
        EnableNormals();
    ColorArrays colors = ColorArrays::None;
    if (allowColors && effect)
    {
        // RGBA colours take precedence when an effect carries both kinds; at most one colour array
        // is enabled.
        if (effect->GetColorRGBAs())
        {
            colors = ColorArrays::RGBA;
            EnableColorRGBAs();
        }
        else if (effect->GetColorRGBs())
        {
            colors = ColorArrays::RGB;
            EnableColorRGBs();
        }
    }
    if (allowTextures)
    {
        // texturePass is set to 0 before the enabling and the disabling pass alike, so both begin
        // from the same value.
        texturePass = 0;
        TexturePass(this, maxTextureUnits, effect, currentNodeEffect, &Renderer::EnableTexture);
    }
    // Read once, so that the restoring call matches the setting call even if the member changes
    // during the draw.
    const bool worldSpace = worldTransformation != 0;
    if (worldSpace)
        SetWorldTransformation();
    else
        SetScreenTransformation();
    DrawElements();
    if (worldSpace)
        RestoreWorldTransformation();
    else
        RestoreScreenTransformation();
    if (allowTextures)
    {
        texturePass = 0;
        TexturePass(this, maxTextureUnits, effect, currentNodeEffect, &Renderer::DisableTexture);
    }
    if (colors == ColorArrays::RGBA)
        DisableColorRGBAs();
    else if (colors == ColorArrays::RGB)
        DisableColorRGBs();
    if (normals)
        DisableNormals();
    DisableVertices();
    if (allowLighting)
        DisableLighting();
    if (timer)
        timer->Stop(DrawPrimitiveSection);
}

// Runs the same frame as DrawPrimitive for lockable geometry: states, lighting, textures,
// transformation, draw, then the undoing steps. It makes no check for missing pictures and leaves
// the current node effect out. Lighting, textures and world transformation use their own set of
// back-end calls, while the screen transformation is shared.
void Renderer::DrawPrimitive2()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry)
        return;
    LockableEffect* effect = currentLockableEffect;
    StatisticsTimer* timer = geometry->GetProfilingTimer();
    if (timer)
        timer->Start(DrawPrimitive2Section);
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    BeginPrimitive();
    if (allowLighting)
        EnableLighting2(7);
    // The vertex interface carries positions, normals and colours itself.
    if (allowTextures)
    {
        texturePass = 0;
        TexturePass2(this, maxTextureUnits, effect, &Renderer::EnableTexture2);
    }
    const bool worldSpace = worldTransformation != 0;
    if (worldSpace)
        SetWorldTransformation2();
    else
        SetScreenTransformation();
    // Needs the textures and the transformation in place, and both are undone only after it.
    DrawVertexBuffer();
    if (worldSpace)
        RestoreWorldTransformation2();
    else
        RestoreScreenTransformation();
    if (allowTextures)
    {
        texturePass = 0;
        TexturePass2(this, maxTextureUnits, effect, &Renderer::DisableTexture2);
    }
    if (allowLighting)
        DisableLighting2();
    if (timer)
        timer->Stop(DrawPrimitive2Section);
}

void Renderer::DrawShader()
{
    // A shader effect attached to a node is called without a geometry.
    Geometry* geometry = currentGeometry;
    if (!geometry)
        return;
    Effect* effect = currentEffect;
    // The kind test guards the cast. A plain effect, or none, leaves both programs null; the
    // geometry is then still drawn, only without the program steps.
    ShaderEffect* shaderEffect =
        effect && effect->IsKindOf(ShaderEffect::ClassType()) ? static_cast<ShaderEffect*>(effect) : nullptr;
    VertexShader* vertexProgram = shaderEffect ? shaderEffect->GetVertexShader() : nullptr;
    PixelShader* pixelProgram = shaderEffect ? shaderEffect->GetPixelShader() : nullptr;

    // The programs compute fog and material themselves.
    allowState[GlobalState::Fog] = 0;
    // Both flags must be 0 before SetGlobalStates runs, since it skips such kinds. The cache
    // entries for fog and material stay as they are meanwhile.
    allowState[GlobalState::Material] = 0;
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    // Unlike DrawPrimitive, this path never enables lighting, whatever allowLighting says.
    BeginPrimitive();
    EnableVertices();
    const bool normals = allowNormals && geometry->GetNormals();
    if (normals)
        EnableNormals();
    ColorArrays colors = ColorArrays::None;
    if (allowColors && effect)
    {
        if (effect->GetColorRGBAs())
        {
            colors = ColorArrays::RGBA;
            EnableColorRGBAs();
        }
        else if (effect->GetColorRGBs())
        {
            colors = ColorArrays::RGB;
            EnableColorRGBs();
        }
    }
    if (allowTextures)
    {
        texturePass = 0;
        TexturePass(this, maxTextureUnits, effect, currentNodeEffect, &Renderer::EnableTexture);
    }
    // Coordinate sets beyond the textures feed the programs; the textured
    // units got theirs from the texture pass.
    const int firstExtra = effect ? effect->GetTextureCount() : 0;
    // With two textures and four coordinate sets, sets 2 and 3 go to units 2 and 3. With no more
    // sets than textures the loop does not run. A null effect gives 0 for both bounds, so the loop
    // body never touches it.
    const int coordinateSets = effect ? effect->GetTextureCoordinateCount() : 0;
    for (int i = firstExtra; i < coordinateSets; ++i)
    {
        SelectTextureUnit(i);
        EnableUVs(effect->GetTextureCoordinates(i));
    }
    // The transformation is set ahead of the programs, so matrices read while a program is being
    // enabled belong to this geometry.
    const bool worldSpace = worldTransformation != 0;
    if (worldSpace)
        SetWorldTransformation();
    else
        SetScreenTransformation();
    if (vertexProgram)
    {
        // Attributes go on before the vertex program and come off after it, so the two nest around
        // the draw.
        EnableVertexAttributes(vertexProgram);
        EnableVertexProgram(vertexProgram);
    }
    if (pixelProgram)
        EnablePixelProgram(pixelProgram);
    DrawElements();
    if (vertexProgram)
    {
        DisableVertexProgram(vertexProgram);
        DisableVertexAttributes(vertexProgram);
    }
    if (pixelProgram)
        DisablePixelProgram(pixelProgram);
    if (worldSpace)
        RestoreWorldTransformation();
    else
        RestoreScreenTransformation();
    // Uses the bounds computed before the draw, so each unit that received an extra coordinate set
    // is selected again and cleared.
    for (int i = firstExtra; i < coordinateSets; ++i)
    {
        SelectTextureUnit(i);
        DisableUVs(effect->GetTextureCoordinates(i));
    }
    if (allowTextures)
    {
        texturePass = 0;
        TexturePass(this, maxTextureUnits, effect, currentNodeEffect, &Renderer::DisableTexture);
    }
    if (colors == ColorArrays::RGBA)
        DisableColorRGBAs();
    else if (colors == ColorArrays::RGB)
        DisableColorRGBs();
    if (normals)
        DisableNormals();
    DisableVertices();
    // From here on SetGlobalStates considers fog and material again, which DrawPrimitive depends
    // on.
    allowState[GlobalState::Fog] = 1;
    allowState[GlobalState::Material] = 1;
}

// --- Shader constant sources --------------------------------------------------

const Renderer::ConstantSource Renderer::ConstantSources[Renderer::ConstantSourceCount] = {
    &Renderer::GetModelMatrixConstant,       &Renderer::GetProjectionMatrixConstant,
    &Renderer::GetModelViewMatrixConstant,   &Renderer::GetModelViewProjectionMatrixConstant,
    &Renderer::GetCameraPositionConstant,    &Renderer::GetCameraDirectionConstant,
    &Renderer::GetCameraUpConstant,          &Renderer::GetCameraRightConstant,
    &Renderer::GetFogColorConstant,          &Renderer::GetFogParametersConstant,
    &Renderer::GetMaterialEmissiveConstant,  &Renderer::GetMaterialAmbientConstant,
    &Renderer::GetMaterialDiffuseConstant,   &Renderer::GetMaterialSpecularConstant,
    &Renderer::GetMaterialShininessConstant, &Renderer::GetLightPositionConstant,
    &Renderer::GetLightDirectionConstant,    &Renderer::GetLightAmbientConstant,
    &Renderer::GetLightDiffuseConstant,      &Renderer::GetLightSpecularConstant,
    &Renderer::GetLightSpotCutoffConstant,   &Renderer::GetLightAttenuationConstant,
};

namespace
{

// The current geometry's state of a kind, the default for an empty slot;
// null without a geometry.
template <typename S>
S* CurrentState(Geometry* geometry)
{
    // The cast holds because S::KIND selects the slot and each state class names its own kind. The
    // fog and material sources below take null as the sign to leave result untouched.
    return geometry ? static_cast<S*>(geometry->GetState(S::KIND)) : nullptr;
}

// Whether option names one of the geometry's lights; the light itself (null
// for an empty slot) goes to light.
bool FindLight(Geometry* geometry, int option, Light*& light)
{
    // False and a null light mean different things. With two gathered lights, option 2 gives false
    // and the caller writes nothing; option 1 with an empty slot gives true with a null light, and
    // the caller writes its default values.
    if (!geometry || option < 0 || option >= geometry->GetGatheredLightCount())
        return false;
    light = geometry->GetGatheredLight(option);
    return true;
}

// A light's colour, or opaque black for a light that is off or absent.
void WriteLightColor(Geometry* geometry, int option, float* result, const ColorRGBA& (Light::*color)() const)
{
    // The getter comes in as a member pointer, so ambient, diffuse and specular share one rule. An
    // option outside the list leaves result as it was, while a light that is off still overwrites
    // it with black.
    Light* light = nullptr;
    if (!FindLight(geometry, option, light))
        return;
    if (light && light->IsOn())
        Write(result, (light->*color)());
    else
        Write(result, 0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

void Renderer::GetCameraPositionConstant(int, float* result)
{
    // Without a camera, result keeps its former contents; the other camera sources follow the same
    // rule.
    if (camera)
        Write(result, camera->world.GetTranslate(), 1.0f);
}

void Renderer::GetCameraDirectionConstant(int option, float* result)
{
    if (!camera)
        return;
    // The viewing direction is column 2 of the camera's world rotation. Option 2 asks for its
    // opposite: a direction of (0, 0, -1) is then written as (0, 0, 1, 0). Other options give it
    // unchanged.
    const Vector3f direction = camera->world.GetRotate().GetColumn(2);
    if (option == 2)
        Write(result, -direction.x, -direction.y, -direction.z, 0.0f);
    else
        Write(result, direction, 0.0f);
}

void Renderer::GetCameraUpConstant(int, float* result)
{
    // Column 1 is the camera's up axis, written with w of 0 because it is a direction.
    if (camera)
        Write(result, camera->world.GetRotate().GetColumn(1), 0.0f);
}

void Renderer::GetCameraRightConstant(int, float* result)
{
    // Column 0 is the right axis, which completes the set with up in column 1 and direction in
    // column 2.
    if (camera)
        Write(result, camera->world.GetRotate().GetColumn(0), 0.0f);
}

void Renderer::GetFogColorConstant(int, float* result)
{
    // Reads the geometry's state directly, not the state cache, so it works although DrawShader
    // keeps fog from being passed on.
    if (FogState* fog = CurrentState<FogState>(currentGeometry))
        Write(result, fog->color);
}

void Renderer::GetFogParametersConstant(int, float* result)
{
    // Packs four values into one constant: start 10, end 100, density 0.5 and enabled fog give
    // (10, 100, 0.5, 1). Disabled fog changes only the last component to 0, so the program has to
    // test it.
    if (FogState* fog = CurrentState<FogState>(currentGeometry))
        Write(result, fog->start, fog->end, fog->density, fog->enabled ? 1.0f : 0.0f);
}

void Renderer::GetMaterialEmissiveConstant(int, float* result)
{
    // As with fog, the material sources read the geometry's own slot, because DrawShader does not
    // pass the material on. Without a current geometry they write nothing.
    if (MaterialState* material = CurrentState<MaterialState>(currentGeometry))
        Write(result, material->emissive);
}

void Renderer::GetMaterialAmbientConstant(int, float* result)
{
    if (MaterialState* material = CurrentState<MaterialState>(currentGeometry))
        Write(result, material->ambient);
}

void Renderer::GetMaterialDiffuseConstant(int, float* result)
{
    if (MaterialState* material = CurrentState<MaterialState>(currentGeometry))
        Write(result, material->diffuse);
}

void Renderer::GetMaterialSpecularConstant(int, float* result)
{
    if (MaterialState* material = CurrentState<MaterialState>(currentGeometry))
        Write(result, material->specular);
}

void Renderer::GetMaterialShininessConstant(int, float* result)
{
    // The single value sits in the first component and the other three are zeroed, so no stale
    // numbers remain in the constant.
    if (MaterialState* material = CurrentState<MaterialState>(currentGeometry))
        Write(result, material->shininess, 0.0f, 0.0f, 0.0f);
}

void Renderer::GetLightPositionConstant(int option, float* result)
{
    Light* light = nullptr;
    if (!FindLight(currentGeometry, option, light))
        return;
    // Whether the light is on plays no part here: a light that is off still reports its position,
    // and only its colours turn black. An empty slot gives the origin.
    if (light)
        Write(result, light->world.GetTranslate(), 1.0f);
    else
        Write(result, 0.0f, 0.0f, 0.0f, 1.0f);
}

void Renderer::GetLightDirectionConstant(int option, float* result)
{
    Light* light = nullptr;
    if (!FindLight(currentGeometry, option, light))
        return;
    // A light points along column 0 of its world rotation, whereas the camera looks along column
    // 2.
    if (light)
        Write(result, light->world.GetRotate().GetColumn(0), 0.0f);
    else
        Write(result, 0.0f, 0.0f, 0.0f, 1.0f);
}

void Renderer::GetLightAmbientConstant(int option, float* result)
{
    WriteLightColor(currentGeometry, option, result, &Light::GetAmbient);
}

void Renderer::GetLightDiffuseConstant(int option, float* result)
{
    WriteLightColor(currentGeometry, option, result, &Light::GetDiffuse);
}

void Renderer::GetLightSpecularConstant(int option, float* result)
{
    WriteLightColor(currentGeometry, option, result, &Light::GetSpecular);
}

void Renderer::GetLightSpotCutoffConstant(int option, float* result)
{
    Light* light = nullptr;
    if (!FindLight(currentGeometry, option, light))
        return;
    if (light)
    {
        // Cosine and sine are supplied with the angle, so a program can compare cosines without
        // computing them. The angle is in radians, as std::cos expects: about 1.047 gives a cosine
        // of 0.5 and a sine of 0.866. The exponent fills the fourth component.
        const float angle = light->GetAngle();
        Write(result, angle, std::cos(angle), std::sin(angle), light->GetExponent());
    }
    else
    {
        // These are the values of a zero angle, cosine 1 and sine 0, with an exponent of 1.
        Write(result, 0.0f, 1.0f, 0.0f, 1.0f);
    }
}

void Renderer::GetLightAttenuationConstant(int option, float* result)
{
    Light* light = nullptr;
    if (!FindLight(currentGeometry, option, light))
        return;
    // Intensity travels in the fourth component beside the three distance factors. For an empty
    // slot the factors 1, 0, 0 keep the sum constant + linear * d + quadratic * d * d at 1 for
    // every distance, and the intensity is 0.
    if (light)
        Write(result, light->GetConstant(), light->GetLinear(), light->GetQuadratic(), light->GetIntensity());
    else
        Write(result, 1.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace Fm3
