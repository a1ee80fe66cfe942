/*
 * Keeps the frame, frustum and viewport that the kinds of camera share, tests bounds and points
 * against the planes, and streams all of it. A setter stores its values and then calls a virtual
 * hook, OnFrustumChange or ApplyFrameChange, where a derived camera rebuilds its planes; the hooks
 * here are empty. The world update calls the frame hook as well. Culling reads the planes and
 * narrows the active mask as it goes, so that mask is state carried from one test to the next.
 */
#include "engine/scene/camera/Camera.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/BoundingVolume.h"

#include <bit>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Camera, "Fm3.Camera", Spatial)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Camera)

namespace
{

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

Camera::Camera()
    : viewportLeft(0.0f), viewportRight(1.0f), viewportTop(1.0f), viewportBottom(0.0f),
      activePlanes(0xFFFFFFFFu), planeQuantity(FRUSTUM_PLANES), rMin(-0.5f), rMax(0.5f), uMin(-0.5f),
      uMax(0.5f), dMin(1.0f), dMax(2.0f)
{
    local.SetTranslate(Vector3f::ZERO);
    local.SetRotate(
        Matrix3f::FromColumns(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)));
}

Camera::~Camera() = default;

void Camera::SetLocation(const Vector3f& location)
{
    local.SetTranslate(location);
    ApplyFrameChange();
}

void Camera::SetAxes(const Vector3f& right, const Vector3f& up, const Vector3f& direction)
{
    local.SetRotate(Matrix3f::FromColumns(right, up, direction));
    ApplyFrameChange();
}

void Camera::SetRotation(const Matrix3f& rotation)
{
    local.SetRotate(rotation);
    ApplyFrameChange();
}

// All six values are stored before the hook runs, so a derived camera never builds planes from a
// mix of old and new distances.
void Camera::SetFrustum(float newRMin, float newRMax, float newUMin, float newUMax, float newDMin,
                        float newDMax)
{
    rMin = newRMin;
    rMax = newRMax;
    uMin = newUMin;
    uMax = newUMax;
    dMin = newDMin;
    dMax = newDMax;
    OnFrustumChange();
}

void Camera::GetFrustum(float& outRMin, float& outRMax, float& outUMin, float& outUMax, float& outDMin,
                        float& outDMax) const
{
    outRMin = rMin;
    outRMax = rMax;
    outUMin = uMin;
    outUMax = uMax;
    outDMin = dMin;
    outDMax = dMax;
}

// Each edge is clamped on its own, so 1.2 becomes 1, and left is not compared with right. The
// planes do not depend on the viewport, so no hook is called.
void Camera::SetViewport(float left, float right, float top, float bottom)
{
    viewportLeft = Clamp01(left);
    viewportRight = Clamp01(right);
    viewportTop = Clamp01(top);
    viewportBottom = Clamp01(bottom);
}

void Camera::GetViewport(float& left, float& right, float& top, float& bottom) const
{
    left = viewportLeft;
    right = viewportRight;
    top = viewportTop;
    bottom = viewportBottom;
}

// The rows of the result are the camera's axes, so view z grows along the view direction. For a
// camera at (0, 0, 5) with direction (0, 0, -1), row 2 is (0, 0, -1) with translation 5, and the
// world origin gets view z 5.
void Camera::GetViewMatrix(Matrix4f& out) const
{
    const Matrix3f& m = world.IsIdentity() ? Matrix3f::IDENTITY : world.GetRotate();
    const Vector3f t = world.IsIdentity() ? Vector3f::ZERO : world.GetTranslate();
    out = Matrix4f();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out(r, c) = m(c, r);
        // Row r of the transpose is column r of m.
        out(r, 3) = -(m(0, r) * t.x + m(1, r) * t.y + m(2, r) * t.z);
    }
    out(3, 3) = 1.0f;
}

bool Camera::IsCulledByActivePlanes(const BoundingVolume* bound)
{
    // Only the set bits below the plane count are visited, highest first.
    std::uint32_t pending = planeQuantity >= 32 ? activePlanes : activePlanes & ((1u << planeQuantity) - 1u);
    while (pending != 0)
    {
        // With bits 0 to 5 pending there are 26 leading zeros, so i is 5, the far plane. The loop
        // condition keeps zero out, for which the index would be -1.
        const int i = 31 - std::countl_zero(pending);
        const std::uint32_t bit = 1u << i;
        pending &= ~bit;
        // Negative means wholly outside, which settles the test. Positive means wholly inside, so
        // the plane is dropped for later tests; zero means the bound straddles the plane, whose
        // bit stays set. Bits cleared before a cull is found remain cleared.
        const int side = bound->WhichSide(planes[i]);
        if (side < 0)
            return true;
        if (side > 0)
            activePlanes &= ~bit;
    }
    return false;
}

// A point exactly on a plane does not count as outside. False does not prove visibility, since
// points may be outside different planes with none of them shared by all. With a count of 0 no
// point clears the flag, so the first plane tested gives true.
bool Camera::ArePointsCulled(int count, const Vector3f* points, bool ignoreNear) const
{
    for (int i = planeQuantity - 1; i >= 0; --i)
    {
        if (ignoreNear && i == NearPlane)
            continue;
        const Plane3f& plane = planes[i];
        bool allOutside = true;
        for (int p = 0; p < count && allOutside; ++p)
            allOutside = plane.normal.Dot(points[p]) - plane.constant < 0.0f;
        if (allOutside)
            return true;
    }
    return false;
}

void Camera::PopPlane()
{
    // The plane's mask bit can stay as it is, because culling ignores bits at or above the plane
    // count.
    if (planeQuantity > FRUSTUM_PLANES)
        --planeQuantity;
}

void Camera::OnFrustumChange()
{
}

void Camera::ApplyFrameChange()
{
}

void Camera::ComputeWorldTransform(double time)
{
    // The base must run first: the derived hooks read the world transformation that it computes.
    Spatial::ComputeWorldTransform(time);
    ApplyFrameChange();
}

void Camera::ComputeWorldBound()
{
    worldBound->SetCenter(world.ApplyForward(local.GetTranslate()));
    worldBound->SetRadius(0.0f);
}

void Camera::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void Camera::Draw(Renderer*, bool)
{
}

// Everything is read into locals first, so a failed read or a bad count leaves this class's own
// members as they were. The planes are taken from the stream rather than rebuilt from the frustum.
void Camera::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    if (stream.HasError())
        return;
    float values[10] = {};
    std::int32_t count = 0;
    if (!stream.ReadValues4(10, values) || !stream.ReadValue4(count))
        return;
    // Must precede the plane read, because the count sets how many floats go into a buffer sized
    // for 32 planes. Failing the stream lets later HasError checks stop the load.
    if (count < FRUSTUM_PLANES || count > MAX_PLANES)
    {
        Log::Error("Camera::Load %s: %d planes, a camera holds 6 to 32", GetName().GetText(), count);
        stream.Fail();
        return;
    }
    float planeValues[4 * MAX_PLANES] = {};
    if (!stream.ReadValues4(4 * count, planeValues))
        return;
    dMin = values[0];
    dMax = values[1];
    uMin = values[2];
    uMax = values[3];
    rMin = values[4];
    rMax = values[5];
    viewportLeft = values[6];
    viewportRight = values[7];
    viewportTop = values[8];
    viewportBottom = values[9];
    planeQuantity = count;
    for (int i = 0; i < count; ++i)
    {
        const float* p = planeValues + 4 * i;
        planes[i] = Plane3f(Vector3f(p[0], p[1], p[2]), p[3]);
    }
}

void Camera::Save(Stream& stream)
{
    Spatial::Save(stream);
    const float values[10] = {dMin, dMax,         uMin,          uMax,        rMin,
                              rMax, viewportLeft, viewportRight, viewportTop, viewportBottom};
    stream.WriteValues4(10, values);
    stream.WriteValue4(static_cast<std::int32_t>(planeQuantity));
    for (int i = 0; i < planeQuantity; ++i)
    {
        const float p[4] = {planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].constant};
        stream.WriteValues4(4, p);
    }
}

int Camera::GetMemorySize() const
{
    // 32 planes of 16 bytes make 512; the four viewport values, the mask, the plane count and the
    // six frustum distances add 48.
    return Spatial::GetMemorySize() + 560;
}

int Camera::GetStreamSize(const StreamFormatVersion& version) const
{
    // Ten floats and the count take 44 bytes, and each plane takes four floats. A camera with just
    // its six planes adds 44 + 96 = 140. Change this together with Save.
    return Spatial::GetStreamSize(version) + 44 + 16 * planeQuantity;
}

} // namespace Fm3
