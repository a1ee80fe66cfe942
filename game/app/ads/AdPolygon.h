#pragma once

#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/math/Vector3f.h"

#include <vector>

// A group of triangles that map a race ad's part of the texture: their world
// points and texture coordinates, in the same order. The points are a set,
// not a boundary: merged triangles keep their shared corners twice.
class AdPolygon
{
public:
    AdPolygon() = default;
    // A triangle.
    AdPolygon(const Fm3::Vector3f points[3], const Fm3::Vector2f coordinates[3]);

    int GetPointCount() const { return static_cast<int>(points.size()); }
    const Fm3::Vector3f& GetPoint(int i) const { return points[static_cast<std::size_t>(i)]; }
    const Fm3::Vector2f& GetCoordinate(int i) const { return coordinates[static_cast<std::size_t>(i)]; }

    // The mean texture coordinate; (FLT_MAX, FLT_MAX) for an empty polygon.
    void GetCentroid(double& u, double& v) const;
    // Whether both centroids lie in the same texture tile (equal floors).
    static bool InSameTile(const AdPolygon& a, const AdPolygon& b);
    // Whether a point of a and a point of b have equal world positions and
    // equal texture coordinates.
    static bool SharePoint(const AdPolygon& a, const AdPolygon& b);
    // In the same tile and sharing a point: every point of b is appended to
    // a, and true. Otherwise nothing changes.
    static bool TryMerge(AdPolygon& a, const AdPolygon& b);

    // Appends every point of other.
    void Append(const AdPolygon& other);
    void Clear();

    // The least-squares affine map from texture to world space over the
    // points, applied to the texture corners moved into the polygon's tile.
    // False when the texture coordinates lie on one line (or there are
    // fewer than three points).
    bool MapUvRectangle(const Fm3::Vector2f textureCorners[4], Fm3::Vector3f worldCorners[4]) const;

private:
    std::vector<Fm3::Vector3f> points;
    std::vector<Fm3::Vector2f> coordinates;
    // The sums of the texture coordinates, for the centroid.
    double sumU = 0.0;
    double sumV = 0.0;
};
