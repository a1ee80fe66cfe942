/*
 * Turns scene objects into device operations. DrawNode, DrawGeometry and DrawLockableGeometry put
 * the object and its effect in the current pointers, run a draw function and clear the pointers;
 * DrawPrimitive, DrawPrimitive2 and DrawShader take no arguments and read them from there. These
 * three apply the global states, enable their inputs, draw, and then disable what they enabled. A
 * state cache spares repeated state changes, and the render-target list hands out slot indices
 * that textures keep. While deferredDraw is set, nodes and geometries are only recorded.
 */
#include "engine/scene/Renderer.h"

#include "engine/effects/LockableEffect.h"
#include "engine/effects/ShaderEffect.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StatisticsTimer.h"
#include "engine/scene/AlphaState.h"
#include "engine/scene/ColorRGBAArray.h"
#include "engine/scene/ColorRGBArray.h"
#include "engine/scene/ColorState.h"
#include "engine/scene/CullState.h"
#include "engine/scene/DitherState.h"
#include "engine/scene/Effect.h"
#include "engine/scene/FogState.h"
#include "engine/scene/Geometry.h"
#include "engine/scene/GlobalState.h"
#include "engine/scene/IntArray.h"
#include "engine/scene/LockableGeometry.h"
#include "engine/scene/MaterialState.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/ShadeState.h"
#include "engine/scene/StencilBufferState.h"
#include "engine/scene/Texture.h"
#include "engine/scene/Vector2fArray.h"
#include "engine/scene/Vector3fArray.h"
#include "engine/scene/Vector4fArray.h"
#include "engine/scene/WireframeState.h"
#include "engine/scene/ZBufferState.h"

namespace Fm3
{

std::int32_t CurrentRendererKind = 3;

namespace
{

constexpr int ResourceSetBuckets = 128;

// Removes the renderer's binding from every array of one resource set.
template <typename A>
void ReleaseBindings(HashSet<A*>& set, const Renderer* renderer)
{
    for (A** member = set.GetFirst(); member; member = set.GetNext())
        (*member)->GetRendererBindings().Release(renderer);
}

} // namespace

// The state cache starts out null, so the first state of each allowed kind is sent to the device.
// Index 2 of allowState is the one kind that starts switched off, and SetGlobalStates skips it
// while it stays 0.
Renderer::Renderer(const RendererSettings& settings, int width, int height)
    : deferredDraw(nullptr), drawFilter(nullptr), textureManager(nullptr), deviceReady(0), settings(settings),
      width(0), height(0), backgroundColor(1.0f, 1.0f, 1.0f), camera(nullptr), maxLights(0),
      maxTextureUnits(0), texturePass(0), currentNode(nullptr), currentGeometry(nullptr),
      currentLockableGeometry(nullptr), currentEffect(nullptr), currentNodeEffect(nullptr),
      currentLockableEffect(nullptr), allowGlobalStates(1), allowState{1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
      allowLighting(1), allowNormals(1), allowColors(1), allowTextures(1), worldTransformation(1),
      shadersEnabled(1), reverseCulling(0), fullscreen(0), deferredCount(0), deferredObjects(1024, 128),
      deferredKinds(1024, 128), colorRGBAArrays(ResourceSetBuckets), colorRGBArrays(ResourceSetBuckets),
      intArrays(ResourceSetBuckets), vector2fArrays(ResourceSetBuckets), vector3fArrays(ResourceSetBuckets),
      vector4fArrays(ResourceSetBuckets), loadedPrograms(1, 1), renderTargetTexture(nullptr),
      renderTargets(1, 1), stateCache{}, statisticsTimer(nullptr)
{
    Log::Debug("Initializing Renderer");
    // The parameters hide the members of the same name, so the members have to be reached through
    // this.
    this->width = width;
    this->height = height;
    statisticsTimer = new StatisticsTimer("Renderer");
    statisticsTimer->AttachToRoot();
}

Renderer::~Renderer()
{
    // A resource that outlives this renderer must no longer name it. The
    // device buffers themselves were freed by the back end before.
    ReleaseBindings(colorRGBAArrays, this);
    ReleaseBindings(colorRGBArrays, this);
    ReleaseBindings(vector3fArrays, this);
    ReleaseBindings(vector4fArrays, this);
    ReleaseBindings(vector2fArrays, this);
    ReleaseBindings(intArrays, this);
    delete statisticsTimer;
}

// A kind outside the table counts as not allowed, which keeps the index within allowState.
std::uint8_t Renderer::AllowsStateKind(int kind) const
{
    if (kind < 0 || kind >= AllowedStateKindCount)
        return 0;
    return allowState[kind];
}

void Renderer::SetSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

// Flips the flag and returns its new value: 0 becomes 1 and gives true. Nothing but the flag
// changes here.
bool Renderer::ToggleFullscreen()
{
    fullscreen = fullscreen ? 0 : 1;
    return fullscreen != 0;
}

void Renderer::SetBackgroundColor(const ColorRGB& color)
{
    backgroundColor = color;
}

// Keeps the bare pointer until EndScene clears it, so the camera has to live at least that long.
bool Renderer::SetCamera(Camera* newCamera)
{
    camera = newCamera;
    return true;
}

void Renderer::EndScene()
{
    camera = nullptr;
}

TextureManager* Renderer::GetTextureManager()
{
    return textureManager;
}

// Makes a target for renderTargetTexture, which must be set beforehand, and stores the target's
// slot in that texture. Returns false, with the texture's index unchanged, when the texture does
// not qualify, no hook is installed, the hook gives null or the list cannot grow.
bool Renderer::CreateRenderTarget()
{
    Texture* texture = renderTargetTexture;
    if (!texture || texture->GetRenderTargetPixelFormat() != 1)
        return false;
    if (!RenderTargetCreateHook)
        return false; // only one back end can make targets

    RendererSettings targetSettings;
    targetSettings.value[0] = 0;
    targetSettings.value[1] = 3;
    targetSettings.value[2] = 0;
    targetSettings.value[3] = 1;
    targetSettings.value[4] = 0;
    const int filter = texture->GetMinificationFilter();
    // The one setting that depends on the texture: the filters without mipmaps, 0 and 1, give 2,
    // and the others give 1. A texture left at its default filter 5 therefore gets 1.
    targetSettings.value[5] = (filter == 0 || filter == 1) ? 2 : 1;

    RenderTarget* target = RenderTargetCreateHook(targetSettings, texture->GetRenderTargetWidth(),
                                                  texture->GetRenderTargetHeight(), this);
    if (!target)
        return false;

    // The first empty slot is used again before the list grows. With the entries A, null, C the
    // new target takes slot 1, and the indices held by the textures of A and C stay valid.
    int slot = -1;
    for (int i = 0; i < renderTargets.GetQuantity(); ++i)
    {
        if (!renderTargets[i])
        {
            slot = i;
            break;
        }
    }
    if (slot >= 0)
    {
        renderTargets.SetElement(slot, target);
    }
    else
    {
        slot = renderTargets.GetQuantity();
        renderTargets.Append(target);
        // Append returns nothing that is checked here, so the count tells whether it worked: a
        // list of 3 gives slot 3 and must hold 4 entries afterwards.
        if (renderTargets.GetQuantity() != slot + 1)
        {
            // The list could not grow: keep nothing rather than lose a target.
            if (RenderTargetDestroyHook)
                RenderTargetDestroyHook(target);
            return false;
        }
    }
    // Written last, so a texture names a slot only once the target is in the list.
    texture->SetRenderTargetIndex(slot);
    return true;
}

void Renderer::DestroyRenderTarget()
{
    Texture* texture = renderTargetTexture;
    if (!texture)
        return;
    // Only a texture that names one of the existing targets has one to free;
    // an index of -1 must not reach another texture's slot.
    const int slot = texture->GetRenderTargetIndex();
    if (slot < 0 || slot >= renderTargets.GetQuantity() || !renderTargets[slot])
        return;
    if (RenderTargetDestroyHook)
        RenderTargetDestroyHook(renderTargets[slot]);
    // The slot is emptied and not removed, because removal would shift the targets behind it away
    // from the indices their textures hold.
    renderTargets.SetElement(slot, nullptr);
    // With -1 stored, a second call for the same texture returns at the range check above.
    texture->SetRenderTargetIndex(-1);
}

// Draws a node through the draw function of its active effect; a node without an effect, or whose
// effect has no function, draws nothing.
void Renderer::DrawNode(Node* node)
{
    if (deferredDraw)
    {
        // The two lists run in parallel: false in deferredKinds marks a node and true a geometry,
        // which tells how to cast the object at the same index. deferredCount is the number of
        // entries in use.
        deferredObjects.SetElement(deferredCount, node);
        deferredKinds.SetElement(deferredCount, false);
        ++deferredCount;
        return;
    }
    // The node effect stays current while its draw function runs, so a geometry drawn from inside
    // that function also gets the node effect's textures in TexturePass.
    currentNode = node;
    currentNodeEffect = node->GetActiveEffect();
    if (currentNodeEffect)
    {
        if (Effect::DrawFunction draw = currentNodeEffect->GetDrawFunction())
            (this->*draw)();
    }
    currentNodeEffect = nullptr;
    currentNode = nullptr;
}

void Renderer::DrawGeometry(Geometry* geometry)
{
    // The filter comes before the deferral, so a refused geometry never enters the deferred lists.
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
    // Without an effect the built-in DrawPrimitive is used. An effect whose function is null, as
    // in a newly built Effect, leads to no drawing at all; it does not fall back to DrawPrimitive.
    Effect::DrawFunction draw = currentEffect ? currentEffect->GetDrawFunction() : &Renderer::DrawPrimitive;
    if (draw)
        (this->*draw)();
    currentEffect = nullptr;
    currentGeometry = nullptr;
}

// Draws at once with DrawPrimitive2 and takes no draw function from the effect, which only
// supplies textures there and may be null.
void Renderer::DrawLockableGeometry(LockableGeometry* geometry)
{
    currentLockableGeometry = geometry;
    currentLockableEffect = geometry->GetEffect();
    DrawPrimitive2();
    currentLockableEffect = nullptr;
    currentLockableGeometry = nullptr;
}

namespace
{

// The texture pass of the built-in draw functions: the effect's textures on
// the first units, then those of the current node effect on the units after
// them, each group at most as many as the device has units.
void TexturePass(Renderer* renderer, int maxUnits, Effect* effect, Effect* nodeEffect,
                 void (Renderer::*operation)(int, int, Effect*))
{
    // The unit number runs on across both groups while the texture index restarts. With 4 units, 2
    // effect textures and 1 node texture, units 0 and 1 take the effect's textures 0 and 1, and
    // unit 2 takes the node effect's texture 0. Enabling and disabling share this numbering, so
    // both reach the same units as long as the texture counts do not change in between.
    int unit = 0;
    const int own = effect ? effect->GetTextureCount() : 0;
    for (int i = 0; i < own && i < maxUnits; ++i)
        (renderer->*operation)(unit++, i, effect);
    const int node = nodeEffect ? nodeEffect->GetTextureCount() : 0;
    for (int j = 0; j < node && j < maxUnits; ++j)
        (renderer->*operation)(unit++, j, nodeEffect);
}

// Remembers which colour array a draw function enabled, so that it later disables that same one.
enum class ColorArrays
{
    None,
    RGBA,
    RGB
};

} // namespace

// Sends the states that differ from those last sent. The array is indexed by kind and must hold at
// least AllowedStateKindCount entries; null entries stand for the default state.
void Renderer::SetGlobalStates(GlobalState* const* states)
{
    if (!states)
        return;
    for (int kind = 0; kind < AllowedStateKindCount; ++kind)
    {
        // A kind that is switched off keeps its cache entry, so the device state and the cache
        // still agree when it is allowed again.
        if (!allowState[kind])
            continue;
        GlobalState* state = GlobalState::OrDefault(states[kind], kind);
        // The comparison is by address: a state object edited in place while it is cached is not
        // sent again from here.
        if (!state || state == stateCache[kind])
            continue;
        stateCache[kind] = state;
        // The casts are unchecked, so the state in each slot must really be of the class that
        // belongs to that kind.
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
            // Takes whatever kind has no case of its own and casts it to ColorState. A kind added
            // to the range needs its own case, or its state would be read as the wrong class.
            default:
                SetColorState(static_cast<ColorState*>(state));
                break;
        }
    }
}

// Draws currentGeometry with separate vertex, normal, colour and texture inputs. The steps after
// DrawElements undo the steps before it in reverse order; a new input should be added to both
// halves at matching places.
void Renderer::DrawPrimitive()
{
    Geometry* geometry = currentGeometry;
    if (!geometry)
        return;
    Effect* effect = currentEffect;
    StatisticsTimer* timer = geometry->GetProfilingTimer();
    timer->Start("Renderer::DrawPrimitive");
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    BeginPrimitive();
    if (allowLighting)
        EnableLighting(7);
    EnableVertices();
    // Decided once and kept, so that DisableNormals runs exactly when EnableNormals did.
    const bool normals = allowNormals && geometry->GetNormals();
    if (normals)
        EnableNormals();
    ColorArrays colors = ColorArrays::None;
    if (allowColors && effect)
    {
        // Colours come from the effect, not from the geometry. When an effect has both kinds, the
        // RGBA array wins and the RGB array is ignored.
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
    // Held in a local so that the restore after drawing matches the transformation set here, even
    // if the member changes meanwhile.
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
    // allowTextures, and allowLighting further down, are read again here. They must not change
    // during the draw, or something enabled would stay on.
    if (allowTextures)
    {
        // Set back to 0 so that the disabling pass starts from the same value as the enabling one.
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
    timer->Stop("Renderer::DrawPrimitive");
}

// Draws currentLockableGeometry from its vertex buffer, so there are no separate steps for
// vertices, normals or colours. Node effects add no textures on this path.
void Renderer::DrawPrimitive2()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry)
        return;
    LockableEffect* effect = currentLockableEffect;
    StatisticsTimer* timer = geometry->GetProfilingTimer();
    timer->Start("Renderer::DrawPrimitive2");
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    BeginPrimitive();
    if (allowLighting)
        EnableLighting2(7);
    const int textures = effect ? effect->GetTextureCount() : 0;
    if (allowTextures)
    {
        texturePass = 0;
        // Texture i goes to unit i, and textures beyond the device's units are left out: 3
        // textures on 2 units enable only 0 and 1.
        for (int i = 0; i < textures && i < maxTextureUnits; ++i)
            EnableTexture2(i, i, effect);
    }
    const bool worldSpace = worldTransformation != 0;
    if (worldSpace)
        SetWorldTransformation2();
    else
        SetScreenTransformation();
    DrawVertexBuffer();
    if (worldSpace)
        RestoreWorldTransformation2();
    else
        RestoreScreenTransformation();
    if (allowTextures)
    {
        texturePass = 0;
        for (int i = 0; i < textures && i < maxTextureUnits; ++i)
            DisableTexture2(i, i, effect);
    }
    if (allowLighting)
        DisableLighting2();
    timer->Stop("Renderer::DrawPrimitive2");
}

// Draws currentGeometry with the vertex and pixel programs of its effect. Either program may be
// missing, and its steps are then skipped. Unlike DrawPrimitive, it enables no lighting and keeps
// no timing.
void Renderer::DrawShader()
{
    Geometry* geometry = currentGeometry;
    if (!geometry)
        return;
    Effect* effect = currentEffect;
    // The type is tested before the cast because any effect may name this draw function; one that
    // is not a ShaderEffect is drawn without programs.
    ShaderEffect* shaderEffect =
        effect && effect->IsKindOf(ShaderEffect::ClassType()) ? static_cast<ShaderEffect*>(effect) : nullptr;
    VertexShader* vertexProgram = shaderEffect ? shaderEffect->GetVertexShader() : nullptr;
    PixelShader* pixelProgram = shaderEffect ? shaderEffect->GetPixelShader() : nullptr;

    // Fog and material are switched off so that SetGlobalStates passes over them for this draw.
    // The return for a missing geometry comes earlier, so it cannot leave them off.
    allowState[GlobalState::Fog] = 0;
    allowState[GlobalState::Material] = 0;
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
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
    // Coordinate sets beyond the effect's own textures go to the units of the same number, for the
    // programs to read. An effect with 2 textures and 4 sets fills units 2 and 3 here. Without an
    // effect both counts are 0, so the loops never touch the null pointer.
    const int firstExtra = effect ? effect->GetTextureCount() : 0;
    const int coordinateSets = effect ? effect->GetTextureCoordinateCount() : 0;
    for (int i = firstExtra; i < coordinateSets; ++i)
    {
        SelectTextureUnit(i);
        EnableUVs(effect->GetTextureCoordinates(i));
    }
    const bool worldSpace = worldTransformation != 0;
    if (worldSpace)
        SetWorldTransformation();
    else
        SetScreenTransformation();
    if (vertexProgram)
    {
        EnableVertexAttributes(vertexProgram);
        EnableVertexProgram(vertexProgram);
    }
    if (pixelProgram)
        EnablePixelProgram(pixelProgram);
    DrawElements();
    // The program goes off before its attributes, the reverse of how they were enabled.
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
    // Allowed again only now, after the last step of the draw, so that later draws send fog and
    // material states.
    allowState[GlobalState::Fog] = 1;
    allowState[GlobalState::Material] = 1;
}

} // namespace Fm3
