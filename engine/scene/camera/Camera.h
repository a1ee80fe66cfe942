#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/math/Plane3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

class BoundingVolume;

// A view of the world: a frame (location and the right, up and view
// direction axes, the columns of the rotation), a frustum given by six
// distances along those axes, and a viewport in the window. The frustum is
// kept as world-space planes, recomputed whenever the frame or the frustum
// changes. Culling tests bounds against the planes; the planes a bound lies
// fully inside are switched off in the active-plane mask for the subtree
// below it (Spatial::CullAndDraw restores the mask).
class Camera : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int MAX_PLANES = 32;
    // The frustum's own planes, which are never removed.
    static constexpr int FRUSTUM_PLANES = 6;

    enum PlaneIndex
    {
        LeftPlane = 0,
        RightPlane,
        BottomPlane,
        TopPlane,
        NearPlane,
        FarPlane
    };

    ~Camera() override;

    // The setters recompute the planes at once from the current world
    // transformation; a new frame reaches the planes with the next world
    // update.
    void SetLocation(const Vector3f& location);
    void SetAxes(const Vector3f& right, const Vector3f& up, const Vector3f& direction);
    void SetRotation(const Matrix3f& rotation);
    Vector3f GetLocation() const { return local.GetTranslate(); }
    Vector3f GetRight() const { return local.GetRotate().GetColumn(0); }
    Vector3f GetUp() const { return local.GetRotate().GetColumn(1); }
    Vector3f GetDirection() const { return local.GetRotate().GetColumn(2); }

    void SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax);
    void GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const;
    // Each value clamped to [0, 1].
    void SetViewport(float left, float right, float top, float bottom);
    void GetViewport(float& left, float& right, float& top, float& bottom) const;

    // The world-to-view matrix: the transposed world rotation and the
    // translation that takes the world location to the origin (a scale of
    // the world transformation is not applied).
    void GetViewMatrix(Matrix4f& out) const;

    // True when the bound lies outside one of the active planes; planes it
    // lies fully inside leave the mask.
    bool IsCulled(const BoundingVolume* bound)
    {
        // Inside every plane already: nothing to test. (The mask starts with
        // every bit set, also those above the plane count.)
        const std::uint32_t planes =
            planeQuantity >= 32 ? activePlanes : activePlanes & ((1u << planeQuantity) - 1u);
        return planes != 0 && IsCulledByActivePlanes(bound);
    }
    // True when all points lie outside one plane (the mask is not consulted;
    // the near plane is skipped with ignoreNear).
    bool ArePointsCulled(int count, const Vector3f* points, bool ignoreNear) const;

    std::uint32_t GetActivePlanes() const { return activePlanes; }
    void SetActivePlanes(std::uint32_t mask) { activePlanes = mask; }
    int GetPlaneQuantity() const { return planeQuantity; }
    const Plane3f& GetPlane(int i) const { return planes[i]; }

    // Removes the last plane beyond the frustum's six.
    virtual void PopPlane();
    // The frustum changed: the planes follow. The kinds of camera build
    // their planes; the base keeps the planes it has.
    virtual void OnFrustumChange();
    // The frame changed: the planes follow the world transformation.
    virtual void ApplyFrameChange();

    // The Spatial world transformation, then the planes.
    void ComputeWorldTransform(double time) override;
    // The world bound is a point: the local translation in world space.
    void ComputeWorldBound() override;
    // A camera gathers no states and draws nothing.
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

    // Stream form after the Spatial part: dMin, dMax, uMin, uMax, rMin,
    // rMax, the viewport (left, right, top, bottom), int32 plane count (6 to
    // 32, else the load fails), and per plane its normal and constant.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // Location 0, right +X, up +Y, looking down -Z; frustum [-0.5, 0.5]^2
    // from 1 to 2; the whole window.
    Camera();

    float viewportLeft;
    float viewportRight;
    float viewportTop;
    float viewportBottom;
    // Bit i set while plane i takes part in culling.
    std::uint32_t activePlanes;
    int planeQuantity;
    // World-space planes; a point is inside when normal.p - constant > 0.
    Plane3f planes[MAX_PLANES];
    float rMin;
    float rMax;
    float uMin;
    float uMax;
    float dMin;
    float dMax;

private:
    bool IsCulledByActivePlanes(const BoundingVolume* bound);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Camera)
