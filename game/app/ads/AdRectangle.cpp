/*
 * A world rectangle is tested against the owner's camera and, when enough of it shows, its time
 * and screen size are summed. Update calls Measure, which rejects by distance and bounding sphere,
 * clips the corners against the frustum if needed and projects what remains. The result becomes
 * the frame's value; AddToShare adds that value to one share, so it must follow Update and run
 * once per frame. The owner and the ad are plain pointers that are not deleted here. Without an
 * owner or a camera the rectangle counts as not visible.
 */
#include "game/app/ads/AdRectangle.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TextMesh.h"
#include "engine/scene/graph/Node.h"
#include "game/app/ads/RaceAd.h"
#include "game/app/ads/RaceAdOwner.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

using Fm3::Camera;
using Fm3::Vector3f;

namespace
{

// A point closer to a plane than this lies on it.
const float OnPlane = 0.001f;

// A convex polygon clipped by each frustum plane holds at most this many
// points: four corners and one more per plane.
const int MaxClipped = 4 + Camera::FRUSTUM_PLANES;

// Keeps the part of the polygon on the inner side of the plane; returns the
// new point count.
int ClipPolygonByPlane(const Fm3::Plane3f& plane, const Vector3f* in, int count, Vector3f* out)
{
    // Signed distances, positive inside, with tiny ones set to exactly 0. A point on the plane is
    // then kept once as a corner and not produced a second time as a crossing.
    float distance[MaxClipped];
    for (int i = 0; i < count; ++i)
    {
        const float d = plane.normal.Dot(in[i]) - plane.constant;
        distance[i] = std::fabs(d) < OnPlane ? 0.0f : d;
    }
    int kept = 0;
    for (int i = 0; i < count && kept < MaxClipped; ++i)
    {
        const int j = i + 1 == count ? 0 : i + 1;
        const float di = distance[i];
        const float dj = distance[j];
        if (di >= 0.0f)
            out[kept++] = in[i];
        // Only an edge whose ends lie strictly on opposite sides adds a crossing. Distances 3 and
        // -1 give 3 / 4, a point three quarters of the way from i to j.
        if (((di > 0.0f && dj < 0.0f) || (di < 0.0f && dj > 0.0f)) && kept < MaxClipped)
            out[kept++] = in[i] + (di / (di - dj)) * (in[j] - in[i]);
    }
    return kept;
}

// The sum of the areas of the polygon's fan triangles.
float PolygonArea(const Vector3f* points, int count)
{
    // Holds for a convex polygon, whose triangles from point 0 do not overlap; fewer than three
    // points give 0.
    float area = 0.0f;
    for (int k = 1; k + 1 < count; ++k)
        area += 0.5f * (points[k] - points[0]).Cross(points[k + 1] - points[0]).Length();
    return area;
}

// Twice the signed area of the polygon on the screen (both axes mapped to
// [0, 1]) through the camera's view and the projection: negative when the
// polygon faces the camera.
float ScreenAreaTwice(const Camera& camera, const Fm3::Matrix4f& projection, const Vector3f* points,
                      int count)
{
    Fm3::Matrix4f view;
    camera.GetViewMatrix(view);
    float x[MaxClipped];
    float y[MaxClipped];
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        float eye[4];
        for (int r = 0; r < 3; ++r)
            eye[r] = view(r, 0) * p.x + view(r, 1) * p.y + view(r, 2) * p.z + view(r, 3);
        eye[3] = 1.0f;
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection(r, 0) * eye[0] + projection(r, 1) * eye[1] + projection(r, 2) * eye[2] +
                      projection(r, 3) * eye[3];
        // Dividing by w needs points in front of the camera, so the callers pass corners that are
        // inside the frustum or clipped to it.
        x[i] = (clip[0] / clip[3] + 1.0f) * 0.5f;
        y[i] = (clip[1] / clip[3] + 1.0f) * 0.5f;
    }
    // Shoelace sum: the full screen taken as (0,0), (1,0), (1,1), (0,1) gives 2. The opposite
    // order gives -2, which the callers turn into a size of 1.
    float s = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const int next = j + 1 == count ? 0 : j + 1;
        const int previous = j == 0 ? count - 1 : j - 1;
        s += x[j] * (y[next] - y[previous]);
    }
    return s;
}

// There is no OnPlane tolerance here. A corner 0.0005 outside fails this test, but the clipping in
// Measure then treats it as lying on the plane and keeps it.
bool IsInside(const Fm3::Plane3f& plane, const Vector3f& point)
{
    return plane.normal.Dot(point) - plane.constant >= 0.0f;
}

} // namespace

AdRectangle::AdRectangle(RaceAdOwner* owner, const Vector3f worldCorners[4], RaceAd* ad)
    : radius(0.0f), impressionStart(0.0), seen(false), shares{}, sizeTimeSum(0.0f), timeShown(0.0f),
      impressions(0), impressionSizeTime(0.0f), lastUpdate(0.0), value(0.0f), statistics(owner), raceAd(ad)
{
    Vector3f sum;
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = worldCorners[i];
        sum += worldCorners[i];
    }
    centre = 0.25f * sum;
    // One corner is enough as long as the corners form a true rectangle, since they are then
    // equally far from the centre.
    radius = (corners[0] - centre).Length();
    bound = new Fm3::SphereBV(Fm3::Sphere(centre, radius));
}

AdRectangle::~AdRectangle() = default;

bool AdRectangle::IsInRange()
{
    Camera* camera = statistics ? statistics->GetAdCamera() : nullptr;
    if (!camera)
        return false;
    const Vector3f offset = centre - camera->world.ApplyForward(Vector3f());
    if (offset.SquaredLength() > statistics->GetMaximumAdDistanceSquared())
        return false;
    // Every frustum plane takes part, whatever mask a draw left.
    const std::uint32_t planes = camera->GetActivePlanes();
    camera->SetActivePlanes(0xFFFFFFFFu);
    const bool culled = camera->IsCulled(bound);
    camera->SetActivePlanes(planes);
    return !culled;
}

bool AdRectangle::IsFullyVisible()
{
    if (!IsInRange())
        return false;
    const Camera* camera = statistics->GetAdCamera();
    for (int p = 0; p < Camera::FRUSTUM_PLANES; ++p)
        for (const Vector3f& corner : corners)
            if (!IsInside(camera->GetPlane(p), corner))
                return false;
    return true;
}

float AdRectangle::GetProjectedSize()
{
    if (!IsFullyVisible())
        return 0.0f;
    const float s = ScreenAreaTwice(*statistics->GetAdCamera(), statistics->GetAdProjection(), corners, 4);
    return s > 0.0f ? 0.0f : -0.5f * s;
}

bool AdRectangle::Measure(float& size, float& part)
{
    size = 0.0f;
    part = 0.0f;
    if (!IsInRange())
        return false;
    const Camera* camera = statistics->GetAdCamera();
    bool inside = true;
    for (int p = 0; p < Camera::FRUSTUM_PLANES && inside; ++p)
        for (const Vector3f& corner : corners)
            if (!IsInside(camera->GetPlane(p), corner))
                inside = false;
    if (inside)
    {
        const float s = ScreenAreaTwice(*camera, statistics->GetAdProjection(), corners, 4);
        // A rectangle facing away gets size 0 here yet still returns true; Update leaves it out
        // through the minimum size, provided that limit is not negative.
        size = s > 0.0f ? 0.0f : -0.5f * s;
        part = 1.0f;
        return true;
    }

    // Two buffers swap roles, since a clip cannot write over points it is still reading. Fewer
    // than three points left means that nothing with an area is in view.
    Vector3f buffers[2][MaxClipped];
    int count = 4;
    for (int i = 0; i < 4; ++i)
        buffers[0][i] = corners[i];
    int current = 0;
    for (int p = 0; p < Camera::FRUSTUM_PLANES; ++p)
    {
        count = ClipPolygonByPlane(camera->GetPlane(p), buffers[current], count, buffers[1 - current]);
        current = 1 - current;
        if (count < 3)
            return false;
    }
    const float fullArea = PolygonArea(corners, 4);
    // The part compares world areas, not screen areas: a 4 by 2 rectangle cut in half gives 4 / 8
    // = 0.5, however far away it is.
    part = fullArea > 0.0f ? PolygonArea(buffers[current], count) / fullArea : 0.0f;
    const float s = ScreenAreaTwice(*camera, statistics->GetAdProjection(), buffers[current], count);
    size = -0.5f * s;
    return s <= 0.0f;
}

void AdRectangle::Update(double time)
{
    // 0 marks a rectangle that has not been updated yet. Its first update gets a dt of 0, so it
    // can count an impression but no time.
    if (lastUpdate == 0.0)
        lastUpdate = time;
    value = 0.0f;
    float size = 0.0f;
    float part = 0.0f;
    const bool visible = Measure(size, part);
    const double dt = time - lastUpdate;
    // Measure is false without an owner, so statistics is not dereferenced here when it is null.
    // An impression is counted on the change from unseen to seen, not per frame.
    if (visible && size > statistics->GetMinimumAdSize() && part > statistics->GetMinimumAdPart())
    {
        if (!seen)
        {
            ++impressions;
            impressionStart = time;
            impressionSizeTime = 0.0f;
        }
        // The whole interval since the last update is credited to what is seen now: 0.02 seconds
        // at a size of 0.1 add 0.002.
        const float frameValue = static_cast<float>(dt) * size;
        impressionSizeTime += frameValue;
        sizeTimeSum += frameValue;
        value += frameValue;
        timeShown += static_cast<float>(dt);
        seen = true;
    }
    else
    {
        seen = false;
    }
    lastUpdate = time;

    if (statistics && statistics->IsAdDebugDisplayOn() && debugLabel && dt > 0.0 && size > 0.001f)
    {
        int group = 0;
        int id = 0;
        if (raceAd)
            raceAd->GetGroupAndId(group, id);
        const Fm3::String groupName = statistics->GetAdGroupName(group);
        char text[512];
        // The doubled backslash puts a backslash and the letter n into the text, not a line break
        // character. Text beyond the buffer is cut off.
        std::snprintf(text, sizeof text,
                      "%.3f adid %d \\n%.3f adgroup %d \\n%.3f%s \\n%.3f time %.3f \\n%.3f size %.3f",
                      static_cast<double>(shares[0]), id, static_cast<double>(shares[1]), group,
                      static_cast<double>(shares[2]), groupName.GetText() ? groupName.GetText() : "",
                      static_cast<double>(shares[3]), static_cast<double>(timeShown),
                      static_cast<double>(shares[4]), static_cast<double>(sizeTimeSum));
        debugLabel->SetText(text);
    }
}

void AdRectangle::GetCounters(int& impressionsOut, float& timeShownOut, float& sizeTimeSumOut) const
{
    impressionsOut = impressions;
    timeShownOut = timeShown;
    sizeTimeSumOut = sizeTimeSum;
}

float AdRectangle::GetShare(int k) const
{
    return k >= 0 && k < ShareCount ? shares[k] : 0.0f;
}

void AdRectangle::AddToShare(int k)
{
    if (k >= 0 && k < ShareCount)
        shares[k] += value;
}

void AdRectangle::Reset()
{
    impressionStart = 0.0;
    seen = false;
    for (float& share : shares)
        share = 0.0f;
    sizeTimeSum = 0.0f;
    timeShown = 0.0f;
    impressions = 0;
    impressionSizeTime = 0.0f;
    // With lastUpdate at 0, the pause until the next update is not counted as time. A rectangle
    // still in view then begins a new impression, because seen was cleared too.
    lastUpdate = 0.0;
    value = 0.0f;
}

Fm3::TextMesh* AdRectangle::GetDebugLabel() const
{
    return debugLabel;
}

void AdRectangle::CreateDebugGeometry(Fm3::Node* debugNode, Fm3::Effect* effect)
{
    if (!debugNode)
        return;
    auto* positions = static_cast<Vector3f*>(Fm3::SystemCalls::Allocate(4 * sizeof(Vector3f)));
    for (int i = 0; i < 4; ++i)
        positions[i] = corners[i];
    auto* order = static_cast<std::int32_t*>(Fm3::SystemCalls::Allocate(6 * sizeof(std::int32_t)));
    // Two triangles that share the diagonal from corner 0 to corner 2, which needs the corners in
    // order around the rectangle.
    const std::int32_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        order[i] = quad[i];
    Fm3::Pointer<Fm3::TriMesh> outline(
        new Fm3::TriMesh(new Fm3::Vector3fArray(4, positions), new Fm3::IntArray(6, order), false, false));
    outline->AttachEffect(effect);
    debugNode->AttachChild(outline);

    Vector3f edge = corners[1] - corners[0];
    edge.Normalize();
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // When the edge from corner 0 to corner 1 is horizontal, edge, up and side are perpendicular
    // unit vectors, and the label stands upright along that edge.
    const Vector3f side = edge.Cross(up);
    Fm3::Matrix3f rotation;
    rotation.SetColumn(0, edge);
    rotation.SetColumn(1, up);
    rotation.SetColumn(2, side);
    debugLabel = new Fm3::TextMesh(0.3f);
    debugLabel->SetText(":(");
    debugLabel->local.SetMatrix(rotation);
    debugLabel->local.SetTranslate(corners[0] + 0.2f * side + up);
    debugNode->AttachChild(debugLabel);
}
