#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

class Spatial;

// What the Direct3D 9 and the OpenGL renderer do alike in the draw path,
// written once: the world transformation of the drawn geometry (or lockable
// geometry) goes through the back end's own SetWorld and RestoreWorld; the
// subtree, alpha-spot and point-sprite effects are drawn by the shared
// passes (SharedEffectPasses.h) through the renderer's own operations; and
// the steps the back ends' own effect passes share.
class BackEndRenderer : public Renderer
{
public:
    using Renderer::Renderer;

    // The current geometry's placement; nothing without one.
    void SetWorldTransformation() override;
    void RestoreWorldTransformation() override;
    // The same for the current lockable geometry.
    void SetWorldTransformation2() override;
    void RestoreWorldTransformation2() override;

    void DrawEnvironmentMap() override;
    void DrawProjectedTexture() override;
    void DrawAlphaSpot() override;
    void DrawPointSprite() override;

protected:
    // Makes the spatial's world placement the one things are drawn with, and
    // goes back to the one before.
    virtual void SetWorld(const Spatial* spatial) = 0;
    virtual void RestoreWorld(const Spatial* spatial) = 0;

    // The effect as the kind E; null for another kind or none.
    template <typename E>
    static E* EffectAs(Effect* effect)
    {
        return effect && effect->IsKindOf(E::ClassType()) ? static_cast<E*>(effect) : nullptr;
    }

    // The current node's effect of the kind E for a pass over the node's
    // subtree: held by the pointer returned and taken off as the node's
    // active effect (the pass sets it back). Null, with the current geometry
    // drawn as a plain primitive instead, without a node, for an effect of
    // another kind, or while the device is not ready.
    template <typename E>
    Pointer<E> TakeNodeEffect(bool deviceReady = true)
    {
        E* effect = EffectAs<E>(currentNodeEffect);
        if (!currentNode || !effect || !deviceReady)
        {
            if (currentGeometry)
                DrawPrimitive();
            return Pointer<E>();
        }
        Pointer<E> held(effect);
        currentNode->SetActiveEffect(nullptr);
        return held;
    }

    // The node's subtree with the effect as the node effect: culled unless
    // cull is false (then with the camera's planes off, every bound inside).
    void DrawSubtree(Node* node, Effect* nodeEffect, bool cull);
    // The same, not culled, with no global states, lighting, normals, colours
    // or textures of the geometries' own: the shapes alone (the casters of a
    // planar shadow in its colour).
    void DrawSubtreeShapes(Node* node, Effect* nodeEffect);
    // The default alpha state, set and kept as the cached one.
    void SetDefaultAlphaState();

    // The part of the target the camera draws into: fractions of the target
    // from its left and its bottom (the whole of it without a camera), and
    // the target's size in pixels.
    struct ViewportArea
    {
        float left = 0.0f;
        float right = 1.0f;
        float top = 1.0f;
        float bottom = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };
    ViewportArea GetViewportArea() const;

    // The first steps of a pass over the geometry: its world transformation,
    // the vertices and, when allowed, its global states.
    void BeginGeometryPass(Geometry* geometry);
    // The effect's texture 0 on unit 0 and its textures from 2 on (those
    // after a normal map at 1) on the units after it, as far as there are
    // units; the number of the effect's textures taken into account, which
    // DisableBaseTextures takes back.
    int EnableBaseTextures(Effect* effect);
    void DisableBaseTextures(Effect* effect, int count);

    // The bump map's second pass, after the back end set lighting and the
    // blend that multiplies it into the first: the normals, the base
    // textures (EnableBaseTextures) and the draw; then the textures, the
    // normals, the light vectors' colours and lighting off again.
    void DrawBumpBasePass(Effect* effect);

    // The arrays EnableDrawnArrays switched on beside the vertices.
    struct DrawnArrays
    {
        bool normals = false;
        bool rgba = false;
        bool rgb = false;
    };
    // The vertices, the geometry's normals and the effect's colours (RGBA
    // before RGB) as far as they are allowed.
    DrawnArrays EnableDrawnArrays(Geometry* geometry, Effect* effect);
    // The colours, the normals and the vertices off again.
    void DisableDrawnArrays(const DrawnArrays& arrays);
    // The gloss map's first pass, the specular light alone: the geometry's
    // global states, lighting 4, the drawn arrays, the world transformation
    // and the draw. The arrays stay on for the pass after it.
    DrawnArrays DrawSpecularPass(Geometry* geometry, Effect* effect);
    // The gloss map's end, after its second pass: the effect's texture (if
    // any), the drawn arrays and lighting off, the default alpha state.
    void EndGlossMap(Effect* effect, const DrawnArrays& arrays);
};

} // namespace Fm3
