#pragma once

#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

#include <cstddef>
#include <cstdint>

namespace Fm3
{

class BoundingVolume;
class Camera;
class SoundRenderer;
class Light;
class Vector3f;
class Vector3fArray;

// Shadows of a subtree cast onto the track through a shadow map focused by
// a light-space perspective: the part of the scene the camera sees, widened
// towards the light, is fitted into the map with a warp along the view
// direction, so shadows near the viewer get more texels than distant ones.
// The renderer's DrawShadowMap renders the map with the effect as its draw
// filter and applies it; the two computations here give it the points to
// fit and the matrices that fit them.
//
// Matrices follow the graphics library's layout: 16 values in column-major
// order applied to row vectors, (x, y, z, 1) mapping to
// x' = x m0 + y m4 + z m8 + m12 and so on, divided by w'.
//
// The stream form is the Effect part alone: the owner sets the light and
// the shadow texture, the renderer the rest.
class ShadowMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // PassState while the casters are drawn into the map, and once the map
    // is complete.
    static constexpr std::int32_t CastingPass = 0;
    static constexpr std::int32_t MapComplete = 2;

    ShadowMapEffect();
    ~ShadowMapEffect() override;

    Effect* Clone() const override;
    // The Effect part, then the shadow light only.
    void CopyTo(Effect* target) const override;
    // The effect's textures, then the shadow texture, to the renderer's
    // texture manager.
    void PrepareTextures(Renderer* renderer, SoundRenderer* sound) override;
    // While the casters are drawn (PassState 0), a geometry whose shadow
    // state casts no shadow is left out; everything else takes part.
    bool AcceptsGeometry(Geometry* geometry) override;
    // Whether geometry drawn without alpha blending takes part: not while
    // the casters are drawn (PassState 0), so see-through meshes such as
    // particles cast no solid shadows.
    bool AdmitsUnblendedGeometry() const { return passState != CastingPass; }
    int GetMemorySize() const override;

    // The light whose direction casts the shadows; not held.
    Light* GetLight() const { return shadowLight; }
    void SetLight(Light* light) { shadowLight = light; }
    // The render texture that holds the map.
    Pointer<Texture> GetShadowTexture() const;
    void SetShadowTexture(Texture* texture);

    // Written by the renderer: the camera's view when the map was made, and
    // bias x light projection x light view, which takes a point the camera
    // sees to the map's texture coordinates.
    float* GetEyeViewMatrix() { return eyeViewMatrix; }
    const float* GetEyeViewMatrix() const { return eyeViewMatrix; }
    float* GetShadowTextureMatrix() { return shadowTextureMatrix; }
    const float* GetShadowTextureMatrix() const { return shadowTextureMatrix; }
    // The renderer's off-screen target of the map; 0 until made.
    std::int32_t GetRenderTargetId() const { return renderTargetId; }
    void SetRenderTargetId(std::int32_t id) { renderTargetId = id; }
    // The camera that culls while the casters are drawn.
    Camera* GetLightCamera() const { return lightCamera; }
    void SetLightCamera(Camera* camera);
    std::int32_t GetPassState() const { return passState; }
    void SetPassState(std::int32_t state) { passState = state; }
    // The colour (alpha 1) the casters are written in.
    const ColorRGB& GetCasterColor() const { return casterColor; }
    void SetCasterColor(const ColorRGB& color) { casterColor = color; }

    // The points of the focused body: the frustum that the inverse eye
    // matrix (inverse of projection x view) maps the clip cube to, clipped
    // by the box of the scene bound and extended to where rays towards the
    // light leave that box. The output array is replaced when it cannot hold
    // them, and its quantity is the point count; without a bound it is
    // empty.
    static void ComputeFocusedBody(const float inverseEyeMatrix[16], const Vector3f& lightDirection,
                                   const BoundingVolume* sceneBound, Pointer<Vector3fArray>& points);
    // The light view and projection that fit the points into the map. False,
    // with identity matrices, when there is nothing to fit (no points, a
    // body flat on an axis); the map pass is then skipped.
    static bool ComputeLightSpaceMatrices(const Vector3fArray* points, const Vector3f& eyePosition,
                                          const Vector3f& viewDirection, const Vector3f& lightDirection,
                                          float lightView[16], float lightProjection[16]);

    // The scratch buffers of the computations (see ShadowScratch); both
    // computations release them before they return.
    static void* ScratchRealloc(void* buffer, std::size_t bytes, std::int32_t tag);
    static void ReleaseScratch();

private:
    float eyeViewMatrix[16];
    float shadowTextureMatrix[16];
    std::int32_t renderTargetId;
    Pointer<Camera> lightCamera;
    std::int32_t passState;
    ColorRGB casterColor;
    Light* shadowLight;
    Pointer<Texture> shadowTexture;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadowMapEffect)
