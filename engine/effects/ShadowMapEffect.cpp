/*
 * Keeps the state of a shadow-map pass and computes what the map is fitted to. ComputeFocusedBody
 * turns the eye frustum, light direction and scene bound into a point array, and
 * ComputeLightSpaceMatrices takes such an array and yields the light's view and projection. Both
 * are static, convert between the engine's float types and those of the shadow helpers, and
 * release the shared scratch buffers once their computation is done. The pass state decides
 * whether AcceptsGeometry looks at a geometry's shadow state at all.
 */
#include "engine/effects/ShadowMapEffect.h"

#include "engine/effects/shadow/FocusedBody.h"
#include "engine/effects/shadow/LightSpaceProjection.h"
#include "engine/effects/shadow/ShadowScratch.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/ShadowState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShadowMapEffect, "Fm3.ShadowMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(ShadowMapEffect)

namespace
{

BodyPoint ToBody(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// Rounded to float; beyond the float range the largest float of that sign.
float ToFloat(double value)
{
    // Clamped first, because converting a double beyond the float range is undefined behaviour.
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Makes sure the array holds count points and uses exactly count of them.
void Reserve(Pointer<Vector3fArray>& points, int count)
{
    // A large enough array is reused and only its quantity changes, so repeated calls need no new
    // allocation.
    if (points && points->GetMaxQuantity() >= count)
    {
        points->SetQuantity(count);
        return;
    }
    auto* block =
        static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * static_cast<std::size_t>(count)));
    // On failure an existing array is emptied and a null pointer stays null, so callers must
    // compare the quantity with what they asked for.
    if (!block)
    {
        if (points)
            points->SetQuantity(0);
        return;
    }
    // The block is raw memory, so each element is constructed in place before the array takes it.
    for (int i = 0; i < count; ++i)
        new (block + i) Vector3f();
    points = new Vector3fArray(count, block, 1);
}

} // namespace

ShadowMapEffect::ShadowMapEffect()
    : eyeViewMatrix{}, shadowTextureMatrix{}, renderTargetId(0), passState(0), shadowLight(nullptr)
{
    // Selects the renderer method that draws whatever this effect is attached to.
    drawFunction = &Renderer::DrawShadowMap;
}

ShadowMapEffect::~ShadowMapEffect() = default;

Effect* ShadowMapEffect::Clone() const
{
    ShadowMapEffect* copy = new ShadowMapEffect;
    CopyTo(copy);
    return copy;
}

void ShadowMapEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // The type check guards the downcast, since target may be another kind of effect. The light
    // pointer is shared with the copy, not cloned.
    if (target && target != this && target->IsKindOf(ClassType()))
        static_cast<ShadowMapEffect*>(target)->shadowLight = shadowLight;
}

void ShadowMapEffect::PrepareTextures(Renderer* renderer, SoundRenderer* sound)
{
    Effect::PrepareTextures(renderer, sound);
    TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
    if (manager && shadowTexture)
        manager->Bind(shadowTexture);
}

bool ShadowMapEffect::AcceptsGeometry(Geometry* geometry)
{
    if (!geometry || passState != CastingPass)
        return true;
    GlobalState* state = geometry->GetState(GlobalState::Shadow);
    // A geometry without a shadow state counts as a caster; only an explicit castsShadow of false
    // leaves it out.
    if (!state || !state->IsKindOf(ShadowState::ClassType()))
        return true;
    return static_cast<ShadowState*>(state)->castsShadow;
}

int ShadowMapEffect::GetMemorySize() const
{
    // Only the bytes this class adds to Effect are counted, as the base call already covers its
    // own.
    return Effect::GetMemorySize() + static_cast<int>(sizeof(ShadowMapEffect) - sizeof(Effect));
}

Pointer<Texture> ShadowMapEffect::GetShadowTexture() const
{
    return shadowTexture;
}

void ShadowMapEffect::SetShadowTexture(Texture* texture)
{
    shadowTexture = texture;
}

void ShadowMapEffect::SetLightCamera(Camera* camera)
{
    lightCamera = camera;
}

void ShadowMapEffect::ComputeFocusedBody(const float inverseEyeMatrix[16], const Vector3f& lightDirection,
                                         const BoundingVolume* sceneBound, Pointer<Vector3fArray>& points)
{
    if (!inverseEyeMatrix || !sceneBound)
    {
        Reserve(points, 0);
        return;
    }
    const Vector3f centre = sceneBound->GetCenter();
    const double radius = sceneBound->GetRadius();
    // The box is the cube around the bounding sphere: a centre x of 10 with radius 4 spans 6 to
    // 14. The sums are made in double and clamped, so a huge radius gives finite corners.
    const BodyPoint min{ToFloat(centre.x - radius), ToFloat(centre.y - radius), ToFloat(centre.z - radius)};
    const BodyPoint max{ToFloat(centre.x + radius), ToFloat(centre.y + radius), ToFloat(centre.z + radius)};
    {
        // The enclosing block ends the life of body before ReleaseScratch runs below.
        const PointList body = FocusedBody::Compute(ShadowMatrix::FromFloats(inverseEyeMatrix),
                                                    ToBody(lightDirection), min, max);
        Reserve(points, body.GetCount());
        // Nothing is copied unless Reserve really supplied the room; after a failed allocation the
        // points stay empty or null.
        if (points && points->GetQuantity() == body.GetCount())
        {
            Vector3f* out = points->GetData();
            for (int i = 0; i < body.GetCount(); ++i)
                out[i] = Vector3f(ToFloat(body[i].x), ToFloat(body[i].y), ToFloat(body[i].z));
        }
    }
    ReleaseScratch();
}

bool ShadowMapEffect::ComputeLightSpaceMatrices(const Vector3fArray* points, const Vector3f& eyePosition,
                                                const Vector3f& viewDirection, const Vector3f& lightDirection,
                                                float lightView[16], float lightProjection[16])
{
    ShadowMatrix view, projection;
    // A null array is passed on as zero points, which counts as nothing to fit.
    const bool fitted = LightSpaceProjection::Compute(
        points ? points->GetData() : nullptr, points ? points->GetQuantity() : 0, ToBody(eyePosition),
        ToBody(viewDirection), ToBody(lightDirection), view, projection);
    ReleaseScratch();
    // Both outputs are written even when the fit failed, so the caller must go by the returned
    // flag.
    view.ToFloats(lightView);
    projection.ToFloats(lightProjection);
    return fitted;
}

void* ShadowMapEffect::ScratchRealloc(void* buffer, std::size_t bytes, std::int32_t tag)
{
    return ShadowScratch::Realloc(buffer, bytes, tag);
}

void ShadowMapEffect::ReleaseScratch()
{
    ShadowScratch::Release();
}

} // namespace Fm3
