/*
 * Sets up and tears down the state shared by the back ends, and manages render targets through two
 * hooks that a back end installs. Construction starts the device limits at 0, and destruction
 * removes this renderer from the bindings of the arrays in its six resource sets. For render
 * targets, the texture in renderTargetTexture carries a slot index: CreateRenderTarget stores the
 * new target in renderTargets and writes the index to the texture, and DestroyRenderTarget uses
 * that index to find and free it.
 */
#include "engine/scene/render/Renderer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/RenderTarget.h"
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
#include "engine/scene/texture/Texture.h"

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
    // The set itself keeps the position of the walk, so no member may be inserted or removed until
    // the loop ends; Release is called on the array's bindings, not on the set.
    for (A** member = set.GetFirst(); member; member = set.GetNext())
        (*member)->GetRendererBindings().Release(renderer);
}

} // namespace

// Every allow byte starts at 1 except that of state kind 2, so SetGlobalStates holds that kind
// back until its byte is changed.
Renderer::Renderer(const RendererSettings& settings, int width, int height)
    : deferredDraw(nullptr), drawFilter(nullptr), textureManager(nullptr), deviceReady(0), settings(settings),
      width(0), height(0), backgroundColor(1.0f, 1.0f, 1.0f), camera(nullptr), maxLights(0),
      maxTextureUnits(0), maxTextureSize(0), stencilRange(0), currentFont(0),
      currentShadowMapEffect(nullptr), texturePass(0), currentNode(nullptr), currentGeometry(nullptr),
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
    this->width = width;
    this->height = height;
    statisticsTimer = new StatisticsTimer("Renderer");
    statisticsTimer->AttachToRoot();
}

// The texture manager is not deleted here: a back end that owns one must do so in its own
// destructor, which runs first, as that of NullRenderer does.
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

// Flips the byte and returns the new value: from 0 it becomes 1 and the answer is true. No window
// is touched here.
bool Renderer::ToggleFullscreen()
{
    fullscreen = fullscreen ? 0 : 1;
    return fullscreen != 0;
}

void Renderer::SetBackgroundColor(const ColorRGB& color)
{
    backgroundColor = color;
}

// Keeps a plain pointer, so the camera must stay alive until EndScene clears it or another one is
// set.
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
    // Filters 0 and 1 give 2 and any other gives 1, so filter 3 ends up as 1.
    targetSettings.value[5] = (filter == 0 || filter == 1) ? 2 : 1;

    RenderTarget* target = RenderTargetCreateHook(targetSettings, texture->GetRenderTargetWidth(),
                                                  texture->GetRenderTargetHeight(), this);
    if (!target)
        return false;

    // A freed slot is reused first: with targets in slots 0 and 2 and null in slot 1, the new one
    // goes into slot 1.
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
        // With three slots taken the new index is 3, and the quantity must read 4 after Append;
        // any other count means the target was not stored.
        slot = renderTargets.GetQuantity();
        renderTargets.Append(target);
        if (renderTargets.GetQuantity() != slot + 1)
        {
            // The list could not grow: keep nothing rather than lose a target.
            if (RenderTargetDestroyHook)
                RenderTargetDestroyHook(target);
            return false;
        }
    }
    // Written last, so a failed attempt leaves the texture's index as it was.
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
    // The slot is emptied, not removed, because removal would shift later targets away from the
    // indices their textures hold.
    renderTargets.SetElement(slot, nullptr);
    // With -1 a second call for the same texture stops at the range check.
    texture->SetRenderTargetIndex(-1);
}

} // namespace Fm3
