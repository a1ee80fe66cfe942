/*
 * Gathers textured triangles into polygons and works out where a rectangle of the texture lies in
 * the world. TryMerge joins two polygons that share a corner and a texture tile, keeping running
 * sums from which the centroid and so the tile are found. MapUvRectangle then fits a linear map
 * from texture to world coordinates by least squares over the collected points, using Invert to
 * solve it.
 */
#include "game/app/ads/AdPolygon.h"

#include <cfloat>
#include <cmath>

using Fm3::Vector2f;
using Fm3::Vector3f;

namespace
{

// A pivot this small against the largest entry of the normal matrix means
// the texture coordinates lie on one line: rounding leaves such a matrix
// almost never exactly singular, and its inverse would throw the corners
// far away.
const double SingularPivot = 1e-12;

// Inverts m in place by Gauss-Jordan elimination with full pivoting; false
// when it is singular.
bool Invert(double m[3][3])
{
    double largestEntry = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            largestEntry = std::fmax(largestEntry, std::fabs(m[r][c]));
    // Refuses a matrix of zeros or one with an infinite entry, for which the relative pivot test
    // below would mean nothing.
    if (!(largestEntry > 0.0) || !std::isfinite(largestEntry))
        return false;

    int rowOf[3];
    int columnOf[3];
    bool used[3] = {false, false, false};
    for (int step = 0; step < 3; ++step)
    {
        int pivotRow = -1;
        int pivotColumn = -1;
        // Starts below zero so that even an entry of 0 is picked and then refused by the pivot
        // test.
        double largest = -1.0;
        for (int r = 0; r < 3; ++r)
        {
            if (used[r])
                continue;
            for (int c = 0; c < 3; ++c)
            {
                if (!used[c] && std::fabs(m[r][c]) > largest)
                {
                    largest = std::fabs(m[r][c]);
                    pivotRow = r;
                    pivotColumn = c;
                }
            }
        }
        // The limit scales with the matrix: with a largest entry of 1e6, a pivot of 1e-6 or less
        // counts as singular.
        if (pivotRow < 0 || largest <= SingularPivot * largestEntry)
            return false;
        // One flag serves row and column, because the exchange below brings the pivot onto the
        // diagonal at this index.
        used[pivotColumn] = true;
        if (pivotRow != pivotColumn)
            for (int c = 0; c < 3; ++c)
                std::swap(m[pivotRow][c], m[pivotColumn][c]);
        rowOf[step] = pivotRow;
        columnOf[step] = pivotColumn;

        const double inverse = 1.0 / m[pivotColumn][pivotColumn];
        // The inverse is built in the same storage: the pivot is replaced by 1 before the row is
        // scaled, so a pivot of 4 ends as 0.25.
        m[pivotColumn][pivotColumn] = 1.0;
        for (int c = 0; c < 3; ++c)
            m[pivotColumn][c] *= inverse;
        for (int r = 0; r < 3; ++r)
        {
            if (r == pivotColumn)
                continue;
            // Kept aside because the entry is cleared first; the subtraction then leaves the
            // inverse's value in that place.
            const double factor = m[r][pivotColumn];
            m[r][pivotColumn] = 0.0;
            for (int c = 0; c < 3; ++c)
                m[r][c] -= m[pivotColumn][c] * factor;
        }
    }
    // Undo the row exchanges as column exchanges, last first.
    for (int step = 2; step >= 0; --step)
    {
        if (rowOf[step] != columnOf[step])
            for (int r = 0; r < 3; ++r)
                std::swap(m[r][rowOf[step]], m[r][columnOf[step]]);
    }
    return true;
}

} // namespace

AdPolygon::AdPolygon(const Vector3f trianglePoints[3], const Vector2f triangleCoordinates[3])
{
    points.assign(trianglePoints, trianglePoints + 3);
    coordinates.assign(triangleCoordinates, triangleCoordinates + 3);
    for (int i = 0; i < 3; ++i)
    {
        sumU += triangleCoordinates[i].x;
        sumV += triangleCoordinates[i].y;
    }
}

// The mean over all stored corners, in which a corner held twice weighs twice. An empty polygon
// gives FLT_MAX for both, which avoids a division by zero.
void AdPolygon::GetCentroid(double& u, double& v) const
{
    if (points.empty())
    {
        u = FLT_MAX;
        v = FLT_MAX;
        return;
    }
    const double count = static_cast<double>(points.size());
    u = sumU / count;
    v = sumV / count;
}

// Tiles are the unit squares of the texture plane: centroids (1.2, 0.4) and (1.9, 0.1) both lie in
// tile (1, 0). Rounding down keeps -0.3 in tile -1, apart from 0.3 in tile 0.
bool AdPolygon::InSameTile(const AdPolygon& a, const AdPolygon& b)
{
    double au, av, bu, bv;
    a.GetCentroid(au, av);
    b.GetCentroid(bu, bv);
    return std::floor(au) == std::floor(bu) && std::floor(av) == std::floor(bv);
}

// Position and texture coordinates must both match exactly at one corner, so triangles that touch
// where the texture breaks off stay apart. An empty polygon shares nothing.
bool AdPolygon::SharePoint(const AdPolygon& a, const AdPolygon& b)
{
    for (std::size_t i = 0; i < a.points.size(); ++i)
        for (std::size_t j = 0; j < b.points.size(); ++j)
            if (a.points[i].x == b.points[j].x && a.points[i].y == b.points[j].y &&
                a.points[i].z == b.points[j].z && a.coordinates[i].x == b.coordinates[j].x &&
                a.coordinates[i].y == b.coordinates[j].y)
                return true;
    return false;
}

// On success a also holds b's corners while b is unchanged; on failure neither changes.
bool AdPolygon::TryMerge(AdPolygon& a, const AdPolygon& b)
{
    if (!InSameTile(a, b) || !SharePoint(a, b))
        return false;
    a.Append(b);
    return true;
}

// Corners are not made unique: two triangles with a common edge give six points, not four. Points
// and coordinates must stay in step, since the same index pairs them, and the sums must cover
// exactly what is stored.
void AdPolygon::Append(const AdPolygon& other)
{
    points.insert(points.end(), other.points.begin(), other.points.end());
    coordinates.insert(coordinates.end(), other.coordinates.begin(), other.coordinates.end());
    sumU += other.sumU;
    sumV += other.sumV;
}

// The sums go back to zero with the points, or a later Append would shift the centroid.
void AdPolygon::Clear()
{
    points.clear();
    coordinates.clear();
    sumU = 0.0;
    sumV = 0.0;
}

// The texture corners are given within the polygon's own tile, not as absolute coordinates. False,
// with worldCorners untouched, for fewer than three points or when the texture coordinates do not
// span an area.
bool AdPolygon::MapUvRectangle(const Vector2f textureCorners[4], Vector3f worldCorners[4]) const
{
    if (points.size() < 3)
        return false;
    double meanU, meanV;
    GetCentroid(meanU, meanV);
    const double tileU = std::floor(meanU);
    const double tileV = std::floor(meanV);

    // The normal equations (A^T A) c = A^T x of the rows (1, u, v), with u
    // and v taken within the tile: the fit is the same, the matrix better
    // conditioned far from the origin.
    double normal[3][3] = {};
    double right[3][3] = {}; // column k: A^T times world axis k
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // With a mean u of 3.4 the tile is 3, so a corner at u = 3.25 enters as 0.25, and a
        // texture corner of 0.25 maps to the same place.
        const double row[3] = {1.0, coordinates[i].x - tileU, coordinates[i].y - tileV};
        const double world[3] = {points[i].x, points[i].y, points[i].z};
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                normal[r][c] += row[r] * row[c];
                right[r][c] += row[r] * world[c];
            }
        }
    }
    if (!Invert(normal))
        return false;

    // The matrix now holds its inverse; multiplied by the right side it gives, for each world
    // axis, position = c0 + c1 * u + c2 * v.
    double coefficients[3][3]; // [axis][c0, c1, c2]
    for (int axis = 0; axis < 3; ++axis)
        for (int r = 0; r < 3; ++r)
            coefficients[axis][r] =
                normal[r][0] * right[0][axis] + normal[r][1] * right[1][axis] + normal[r][2] * right[2][axis];

    // The corners follow the fitted plane and may lie outside the collected triangles.
    for (int k = 0; k < 4; ++k)
    {
        const double u = textureCorners[k].x;
        const double v = textureCorners[k].y;
        float out[3];
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = static_cast<float>(coefficients[axis][0] + coefficients[axis][1] * u +
                                           coefficients[axis][2] * v);
        worldCorners[k] = Vector3f(out[0], out[1], out[2]);
    }
    return true;
}
