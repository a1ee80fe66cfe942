#include "game/terrain/distribution/DistributionMap.h"

#include "engine/services/image/Picture.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <limits>

namespace Fm3
{

namespace
{
// The interval of [lo, hi] whose start knot lies below the value: halves the
// range while lo and hi differ; once hi = lo + 1 it ends at lo whatever the
// comparison says, so with two or more knots it never ends at hi.
template <typename Knot>
int Bisect(int lo, int hi, double value, Knot knot)
{
    while (lo != hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (knot(mid) < value)
        {
            if (lo == mid)
                hi = lo;
            lo = mid;
        }
        else
        {
            if (hi == mid)
                lo = hi;
            hi = mid;
        }
    }
    return lo;
}

// A draw of exactly a knot value (u or v of exactly 0, which the random
// source gives once in 32768 draws) can end in an interval of no length,
// a run of dark cells, where its place would be 0 / 0. It belongs at the
// start of the next interval that has a length: move on over the knots of
// the same value, up to the last interval the search may end in.
template <typename Knot>
int SkipEmpty(int lo, int last, double value, Knot knot)
{
    while (lo < last && knot(lo) == value && knot(lo + 1) == value)
        ++lo;
    return lo;
}

// How far the value lies into the interval, as a float; not a number for an
// empty interval that still holds the value (refused by the caller).
float Fraction(double intoInterval, float length)
{
    if (intoInterval == 0.0 && length == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(intoInterval / length);
}
} // namespace

DistributionMap::DistributionMap(Picture* newPicture, const TriMesh* mesh)
    : picture(newPicture), width(0), height(0), bytesPerPixel(0), pixels(nullptr), positions(false)
{
    if (picture)
    {
        width = picture->GetWidth();
        height = picture->GetHeight();
        bytesPerPixel = picture->GetBytesPerPixel();
        pixels = picture->GetData();
    }
    const Vector3fArray* vertices = mesh ? mesh->GetVertices() : nullptr;
    const int count = vertices ? vertices->GetQuantity() : 0;
    if (count > 0)
    {
        const Vector3f* source = vertices->GetData();
        const Vector3f first = mesh->world.ApplyForward(source[0]);
        minCorner = Vector2f(first.x, first.z);
        maxCorner = minCorner;
        for (int i = 1; i < count; ++i)
        {
            const Vector3f p = mesh->world.ApplyForward(source[i]);
            minCorner.x = p.x < minCorner.x ? p.x : minCorner.x;
            minCorner.y = p.z < minCorner.y ? p.z : minCorner.y;
            maxCorner.x = p.x > maxCorner.x ? p.x : maxCorner.x;
            maxCorner.y = p.z > maxCorner.y ? p.z : maxCorner.y;
        }
    }
    origin = minCorner;
    extent = Vector2f(maxCorner.x - minCorner.x, maxCorner.y - minCorner.y);
    if (width > 0 && height > 0)
    {
        cellSize = Vector2f(static_cast<float>(static_cast<double>(extent.x) / width),
                            static_cast<float>(static_cast<double>(extent.y) / height));
    }
    // A flat or empty rectangle has no cells to invert.
    inverseCellSize = Vector2f(cellSize.x != 0.0f ? 1.0f / cellSize.x : 0.0f,
                               cellSize.y != 0.0f ? 1.0f / cellSize.y : 0.0f);
}

DistributionMap::~DistributionMap()
{
    delete picture;
}

int DistributionMap::CellValue(int gx, int gz) const
{
    const std::size_t index =
        static_cast<std::size_t>(gz) * static_cast<std::size_t>(width) + static_cast<std::size_t>(gx);
    return pixels[index * static_cast<std::size_t>(bytesPerPixel)];
}

std::int32_t DistributionMap::GetValue(float x, float z, bool bilinear) const
{
    if (x < minCorner.x || x >= maxCorner.x || z < minCorner.y || z >= maxCorner.y)
        return -1;
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return -1;
    const float fx = (x - minCorner.x) / extent.x * static_cast<float>(width);
    const float fz = (z - minCorner.y) / extent.y * static_cast<float>(height);
    // Just below the upper edge the product can round up to the width or
    // height itself; that position belongs to the last column or row.
    int ix = static_cast<int>(fx);
    int iz = static_cast<int>(fz);
    ix = ix < width - 1 ? ix : width - 1;
    iz = iz < height - 1 ? iz : height - 1;
    const int c00 = CellValue(ix, iz);
    if (!bilinear)
        return c00;
    const float dx = fx - static_cast<float>(ix);
    const float dz = fz - static_cast<float>(iz);
    const bool right = ix < width - 1;
    const bool above = iz < height - 1;
    const int c10 = right ? CellValue(ix + 1, iz) : c00;
    const int c01 = above ? CellValue(ix, iz + 1) : c00;
    const int c11 = right && above ? CellValue(ix + 1, iz + 1) : c10;
    const float a = (1.0f - dx) * static_cast<float>(c00) + dx * static_cast<float>(c10);
    const float b = (1.0f - dx) * static_cast<float>(c01) + dx * static_cast<float>(c11);
    return static_cast<int>((1.0f - dz) * a + dz * b);
}

void DistributionMap::ComputeDistribution()
{
    cellShare.clear();
    cumulative.clear();
    positions = false;
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return;
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    long long total = 0;
    long long beforeLastRow = 0;
    for (int gz = 0; gz < height; ++gz)
    {
        for (int gx = 0; gx < width; ++gx)
            total += CellValue(gx, gz);
        if (gz == height - 2)
            beforeLastRow = total;
    }
    if (total == 0)
        return;
    cellShare.resize(cells);
    cumulative.resize(cells);
    long long sum = 0;
    std::size_t index = 0;
    for (int gz = 0; gz < height; ++gz)
    {
        for (int gx = 0; gx < width; ++gx, ++index)
        {
            const int value = CellValue(gx, gz);
            sum += value;
            cumulative[index] = static_cast<float>(static_cast<double>(sum) / static_cast<double>(total));
            cellShare[index] = static_cast<float>(static_cast<double>(value) / static_cast<double>(total));
        }
    }
    // The row search never ends in the last row, so a map with two or more
    // rows whose only bright cells lie there has no position inside it.
    positions = height == 1 || beforeLastRow > 0;
}

int DistributionMap::SampleRow(double u, float& fz) const
{
    const float* knots = cumulative.data();
    const std::size_t stride = static_cast<std::size_t>(width);
    auto knot = [knots, stride](int r) { return knots[stride * static_cast<std::size_t>(r)]; };
    const int lo = SkipEmpty(Bisect(0, height - 1, u, knot), height > 1 ? height - 2 : 0, u, knot);
    const float end = lo == height - 1 ? 1.0f : knot(lo + 1);
    const float t = Fraction(u - knot(lo), end - knot(lo));
    float p = static_cast<float>(lo) + t;
    const float rows = static_cast<float>(height);
    if (p > rows)
        p = rows;
    fz = p / rows;
    return lo;
}

int DistributionMap::SampleColumn(double v, int row, float& fx) const
{
    const float* knots = cumulative.data();
    const int cells = width * height;
    const int first = width * row;
    const int last = first + width - 1;
    const float start = knots[first];
    const float end = first + width >= cells ? 1.0f : knots[first + width];
    const double y = start + v * static_cast<double>(end - start);
    auto knot = [knots](int i) { return knots[i]; };
    const int lo = SkipEmpty(Bisect(first, last, y, knot), last, y, knot);
    const float next = lo == cells - 1 ? 1.0f : knots[lo + 1];
    const float t = Fraction(y - knots[lo], next - knots[lo]);
    const int column = lo - first;
    float p = static_cast<float>(column) + t;
    const float columns = static_cast<float>(width);
    if (p > columns)
        p = columns;
    fx = p / columns;
    return column;
}

void DistributionMap::SampleFractions(double u, double v, Vector2f& fractions, int* row, int* column) const
{
    int foundRow = -1;
    int foundColumn = -1;
    fractions = Vector2f(-1.0f, -1.0f);
    if (positions)
    {
        foundRow = SampleRow(u, fractions.y);
        foundColumn = SampleColumn(v, foundRow, fractions.x);
    }
    if (row)
        *row = foundRow;
    if (column)
        *column = foundColumn;
}

bool DistributionMap::FractionsToPosition(const Vector2f& fractions, Vector3f& position) const
{
    // Written to refuse what is not a number as well.
    if (!(fractions.x >= 0.0f && fractions.x <= 1.0f && fractions.y >= 0.0f && fractions.y <= 1.0f))
        return false;
    position.x = minCorner.x + fractions.x * (maxCorner.x - minCorner.x);
    position.z = minCorner.y + (maxCorner.y - minCorner.y) * fractions.y;
    return true;
}

bool DistributionMap::SamplePosition(double u, double v, Vector3f& position, int* row, int* column) const
{
    Vector2f fractions;
    SampleFractions(u, v, fractions, row, column);
    return FractionsToPosition(fractions, position);
}

} // namespace Fm3
