/*
 * Carries out the draw steps that do not depend on the graphics interface by calling virtual
 * operations which each back end supplies. The renderer's draw path first leaves the current node,
 * geometry and node effect in members, and the methods here read them from there. The effect entry
 * points hand these to the shared passes, which call back into the same renderer. The remaining
 * helpers come in pairs that switch arrays, textures or flags on and off again, so a caller has to
 * run both halves and pass the first half's result to the second.
 */
#include "engine/renderers/common/BackEndRenderer.h"

#include "engine/renderers/common/SharedEffectPasses.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

void BackEndRenderer::SetWorldTransformation()
{
    if (currentGeometry)
        SetWorld(currentGeometry);
}

void BackEndRenderer::RestoreWorldTransformation()
{
    if (currentGeometry)
        RestoreWorld(currentGeometry);
}

void BackEndRenderer::SetWorldTransformation2()
{
    if (currentLockableGeometry)
        SetWorld(currentLockableGeometry);
}

void BackEndRenderer::RestoreWorldTransformation2()
{
    if (currentLockableGeometry)
        RestoreWorld(currentLockableGeometry);
}

void BackEndRenderer::DrawEnvironmentMap()
{
    DrawSubtreePass(this, currentNode, currentGeometry, currentNodeEffect);
}

void BackEndRenderer::DrawProjectedTexture()
{
    DrawSubtreePass(this, currentNode, currentGeometry, currentNodeEffect);
}

void BackEndRenderer::DrawAlphaSpot()
{
    DrawAlphaSpotPass(this, currentNode, currentGeometry, currentNodeEffect);
}

void BackEndRenderer::DrawPointSprite()
{
    DrawPointSpritePass(this, currentNode, currentGeometry, currentNodeEffect);
}

// The second argument given to Draw is true when nothing is to be culled, the opposite sense of
// cull. Without a camera there are no planes to switch off, so the plain draw is used even when
// cull is false.
void BackEndRenderer::DrawSubtree(Node* node, Effect* nodeEffect, bool cull)
{
    currentNode = node;
    currentNodeEffect = nodeEffect;
    if (cull || !camera)
    {
        node->Draw(this, false);
    }
    else
    {
        // With no plane left to test, every bound counts as inside.
        const std::uint32_t planes = camera->GetActivePlanes();
        camera->SetActivePlanes(0);
        node->Draw(this, true);
        // The saved planes go back so that whatever is drawn next with this camera is culled
        // again.
        camera->SetActivePlanes(planes);
    }
    // Set a second time because drawing the subtree may have moved these members on to other
    // nodes, while the calling pass still goes on with this one.
    currentNode = node;
    currentNodeEffect = nodeEffect;
}

void BackEndRenderer::DrawSubtreeShapes(Node* node, Effect* nodeEffect)
{
    // The old values are kept rather than assumed to be 1, so a call made while some of them are
    // already off leaves those off afterwards.
    const std::uint8_t saved[5] = {allowGlobalStates, allowLighting, allowNormals, allowColors, allowTextures};
    allowGlobalStates = 0;
    allowLighting = 0;
    allowNormals = 0;
    allowColors = 0;
    allowTextures = 0;
    DrawSubtree(node, nodeEffect, false);
    allowGlobalStates = saved[0];
    allowLighting = saved[1];
    allowNormals = saved[2];
    allowColors = saved[3];
    allowTextures = saved[4];
}

void BackEndRenderer::SetDefaultAlphaState()
{
    // Without a registered default the device state and the cache both stay as they are. Otherwise
    // both are changed together, because a cache that named another state would misreport what the
    // device has.
    auto* defaultAlpha = static_cast<AlphaState*>(GlobalState::GetDefault(GlobalState::Alpha));
    if (!defaultAlpha)
        return;
    SetAlphaState(defaultAlpha);
    stateCache[GlobalState::Alpha] = defaultAlpha;
}

BackEndRenderer::ViewportArea BackEndRenderer::GetViewportArea() const
{
    // Starts as the whole target (0 to 1 both ways), which stays in force when there is no camera
    // to overwrite it.
    ViewportArea area;
    if (camera)
        camera->GetViewport(area.left, area.right, area.top, area.bottom);
    area.width = static_cast<float>(width);
    area.height = static_cast<float>(height);
    return area;
}

void BackEndRenderer::BeginGeometryPass(Geometry* geometry)
{
    SetWorldTransformation();
    EnableVertices();
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
}

int BackEndRenderer::EnableBaseTextures(Effect* effect)
{
    EnableTexture(0, 0, effect);
    // The limit counts the effect's textures, not the units used. With 6 textures and 4 units
    // count is 4, so textures 2 and 3 go to units 1 and 2.
    const int count = effect->GetTextureCount() < maxTextureUnits ? effect->GetTextureCount() : maxTextureUnits;
    for (int t = 2; t < count; ++t)
        EnableTexture(t - 1, t, effect);
    return count;
}

// Needs the count that EnableBaseTextures returned for the same effect, so that the same pairs of
// unit and texture are visited.
void BackEndRenderer::DisableBaseTextures(Effect* effect, int count)
{
    DisableTexture(0, 0, effect);
    for (int t = 2; t < count; ++t)
        DisableTexture(t - 1, t, effect);
}

void BackEndRenderer::DrawBumpBasePass(Effect* effect)
{
    EnableNormals();
    const int count = EnableBaseTextures(effect);
    DrawElements();

    DisableBaseTextures(effect, count);
    DisableNormals();
    // Neither the colours nor lighting were switched on here; they are left from the caller's
    // steps and end with this pass.
    DisableColorRGBs();
    DisableLighting();
}

BackEndRenderer::DrawnArrays BackEndRenderer::EnableDrawnArrays(Geometry* geometry, Effect* effect)
{
    DrawnArrays arrays;
    EnableVertices();
    arrays.normals = allowNormals && geometry->GetNormals();
    if (arrays.normals)
        EnableNormals();
    if (allowColors && effect)
    {
        // At most one of rgba and rgb becomes true, which the else-if in DisableDrawnArrays relies
        // on.
        if (effect->GetColorRGBAs())
        {
            arrays.rgba = true;
            EnableColorRGBAs();
        }
        else if (effect->GetColorRGBs())
        {
            arrays.rgb = true;
            EnableColorRGBs();
        }
    }
    return arrays;
}

void BackEndRenderer::DisableDrawnArrays(const DrawnArrays& arrays)
{
    if (arrays.rgba)
        DisableColorRGBAs();
    else if (arrays.rgb)
        DisableColorRGBs();
    if (arrays.normals)
        DisableNormals();
    DisableVertices();
}

BackEndRenderer::DrawnArrays BackEndRenderer::DrawSpecularPass(Geometry* geometry, Effect* effect)
{
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    EnableLighting(4);
    const DrawnArrays arrays = EnableDrawnArrays(geometry, effect);
    // The world transformation is not restored here or in EndGlossMap, so that remains the
    // caller's task.
    SetWorldTransformation();
    DrawElements();
    return arrays;
}

void BackEndRenderer::EndGlossMap(Effect* effect, const DrawnArrays& arrays)
{
    if (effect)
        DisableTexture(0, 0, effect);
    DisableDrawnArrays(arrays);
    DisableLighting();
    // Ends the blending of the gloss passes, which would otherwise carry over into the next
    // geometry.
    SetDefaultAlphaState();
}

} // namespace Fm3
