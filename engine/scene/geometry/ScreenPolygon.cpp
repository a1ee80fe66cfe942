/*
 * Turns a list of 2D points into a flat triangle fan and streams the points instead of the mesh.
 * SetScreenPoints replaces the private copy of the points and then has BuildMesh derive new
 * vertices, indices and model bound from it. Load goes the same way, so a loaded polygon has its
 * mesh before Link runs. The stream methods call SceneObject directly and so pass over the TriMesh
 * and Geometry parts.
 */
#include "engine/scene/geometry/ScreenPolygon.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ScreenPolygon, "Fm3.ScreenPolygon", TriMesh)
FM3_IMPLEMENT_FACTORY(ScreenPolygon)

ScreenPolygon::ScreenPolygon() : screenPoints(nullptr), pointCount(0), screenFlag(false)
{
}

ScreenPolygon::~ScreenPolygon()
{
    delete[] screenPoints;
}

void ScreenPolygon::SetScreenPoints(int count, const Vector2f* points)
{
    delete[] screenPoints;
    screenPoints = nullptr;
    pointCount = 0;
    if (count > 0 && points)
    {
        screenPoints = new (std::nothrow) Vector2f[count];
        // If the allocation fails the polygon ends up empty, with a count of 0 that matches the
        // null array.
        if (screenPoints)
        {
            for (int i = 0; i < count; ++i)
                screenPoints[i] = points[i];
            pointCount = count;
        }
    }
    BuildMesh();
}

void ScreenPolygon::BuildMesh()
{
    auto* positions = pointCount > 0
                          ? static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * pointCount))
                          : nullptr;
    // Without a position block the mesh is built empty, while the points themselves stay stored
    // and can still be saved.
    const int placed = positions ? pointCount : 0;
    for (int i = 0; i < placed; ++i)
        new (positions + i) Vector3f(screenPoints[i].x, screenPoints[i].y, 0.0f);
    vertices = new Vector3fArray(placed, positions, 1);

    // Fewer than three points give no triangle; five points give three: (0,1,2), (0,2,3) and
    // (0,3,4).
    const int triangles = placed >= 3 ? placed - 2 : 0;
    auto* fan = triangles > 0
                    ? static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 3 * triangles))
                    : nullptr;
    for (int t = 0; fan && t < triangles; ++t)
    {
        fan[3 * t] = 0;
        fan[3 * t + 1] = t + 1;
        fan[3 * t + 2] = t + 2;
    }
    indices = new IntArray(fan ? 3 * triangles : 0, fan, 1);
    UpdateModelBound();
}

void ScreenPolygon::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    // Each point takes 8 bytes in the stream, two 4-byte floats.
    if (!stream.ReadCount(count, 8))
        return;
    // The points are read into a temporary array, so a read that fails part way leaves the current
    // polygon as it was.
    Vector2f* points = count > 0 ? new (std::nothrow) Vector2f[count] : nullptr;
    if (count > 0 && !points)
    {
        stream.Fail();
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        float xy[2] = {};
        if (!stream.ReadValues4(2, xy))
        {
            delete[] points;
            return;
        }
        points[i] = Vector2f(xy[0], xy[1]);
    }
    bool flag = false;
    if (!stream.ReadBool(flag))
    {
        delete[] points;
        return;
    }
    // SetScreenPoints makes its own copy, which is why the temporary array is freed here.
    SetScreenPoints(count, points);
    delete[] points;
    screenFlag = flag;
}

void ScreenPolygon::Link(Stream& stream, StreamLink* record)
{
    // Load queues no links for vertices or indices, so there are none to resolve beyond those of
    // SceneObject.
    SceneObject::Link(stream, record);
}

bool ScreenPolygon::Register(Stream& stream, Object* owner, const char* streamName)
{
    return SceneObject::Register(stream, owner, streamName);
}

void ScreenPolygon::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(pointCount));
    for (int i = 0; i < pointCount; ++i)
    {
        const float xy[2] = {screenPoints[i].x, screenPoints[i].y};
        stream.WriteValues4(2, xy);
    }
    stream.WriteBool(screenFlag);
}

int ScreenPolygon::GetMemorySize() const
{
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(ScreenPolygon) - sizeof(TriMesh)) +
           pointCount * static_cast<int>(sizeof(Vector2f));
}

int ScreenPolygon::GetStreamSize(const StreamFormatVersion& version) const
{
    // The count takes 4 bytes and the flag 1, so four points add 4 + 32 + 1 = 37 bytes. This must
    // stay in step with Save.
    return SceneObject::GetStreamSize(version) + 4 + 8 * pointCount + 1;
}

} // namespace Fm3
