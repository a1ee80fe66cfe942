#pragma once

#include "engine/foundation/math/Vector2f.h"
#include "engine/scene/geometry/TriMesh.h"

namespace Fm3
{

// A convex polygon given by points on the screen, drawn with the screen
// transformation. Its vertices are the points at depth 0, its triangles a
// fan from the first point. Only the points and the flag are saved.
class ScreenPolygon : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ScreenPolygon();
    ~ScreenPolygon() override;

    int GetPointCount() const { return pointCount; }
    const Vector2f* GetScreenPoints() const { return screenPoints; }
    // Copies the points and rebuilds the vertices and triangles from them.
    void SetScreenPoints(int count, const Vector2f* points);
    bool GetScreenFlag() const { return screenFlag; }
    void SetScreenFlag(bool flag) { screenFlag = flag; }

    // Stream form after the SceneObject part (no Spatial or Geometry part):
    // int32 n, n points as x and y floats, bool flag.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void BuildMesh();

    Vector2f* screenPoints;
    int pointCount;
    bool screenFlag;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ScreenPolygon)
