#pragma once

#include "engine/effects/particles/LightMapQuery.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/math/Vector3f.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

class Picture;
class TriMesh;

// A grey-scale picture laid over the x/z rectangle of a mesh. It answers the
// value under a world position (0 to 255, nearest or bilinear, -1 outside)
// and draws world positions that fall into bright cells more often, in
// proportion to the cells' values.
//
// Cell (gx, gz) lies gx cells along x from the lower x edge and gz cells
// along z from the lower z edge; its value is the first byte of its pixel,
// pixel row gz of the picture. The lower edges belong to the map, the upper
// ones do not. As a light map it lights the snow particles lying on it.
class DistributionMap : public LightMapQuery
{
public:
    // Takes the picture (null: every lookup is -1) and the smallest and
    // largest world x and z of the mesh's vertices; the mesh's world
    // transformation must be current. A mesh without vertices (or none) gives
    // an empty rectangle. The distribution is not computed yet.
    DistributionMap(Picture* picture, const TriMesh* mesh);
    // Deletes the picture.
    ~DistributionMap() override;
    DistributionMap(const DistributionMap&) = delete;
    DistributionMap& operator=(const DistributionMap&) = delete;

    // -1 outside the rectangle, else the value of the cell under (x, z), or
    // with bilinear the value mixed from the cell and its neighbours towards
    // upper x and z (a missing neighbour counts as the cell itself).
    std::int32_t GetValue(float x, float z, bool bilinear) const override;

    // Builds each cell's share of the sum of all values and the running sum
    // up to each cell, replacing earlier ones. A picture whose values are all
    // 0 has no distribution: the arrays stay empty.
    void ComputeDistribution();
    // True when SamplePosition can answer: the distribution is computed and
    // some cell outside the last row is bright (a map of one row needs only
    // a bright cell).
    bool HasPositions() const { return positions; }

    // The lower corner, the extent and the cell size (x, z).
    Vector2f GetOrigin() const { return origin; }
    Vector2f GetSize() const { return extent; }
    Vector2f GetCellSize() const { return cellSize; }
    Vector2f GetInverseCellSize() const { return inverseCellSize; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    // From two uniform numbers in [0, 1] (u drawn first) the fractions
    // (fx, fz) of the rectangle's extent; row and column (may be null) get
    // the row and column found. Without usable positions the fractions are
    // (-1, -1) and row and column -1.
    void SampleFractions(double u, double v, Vector2f& fractions, int* row, int* column) const;
    // x and z of the position at the fractions, y untouched; false, with
    // nothing written, for a fraction outside [0, 1].
    bool FractionsToPosition(const Vector2f& fractions, Vector3f& position) const;
    // SampleFractions, then FractionsToPosition.
    bool SamplePosition(double u, double v, Vector3f& position, int* row, int* column) const;

    // The running sum up to and including the cell over the sum of all
    // values, and the cell's share; empty before the distribution.
    const std::vector<float>& GetCumulative() const { return cumulative; }
    const std::vector<float>& GetCellShare() const { return cellShare; }

private:
    int CellValue(int gx, int gz) const;
    // The row of u and its fraction fz.
    int SampleRow(double u, float& fz) const;
    // The column in the row from v and its fraction fx.
    int SampleColumn(double v, int row, float& fx) const;

    Picture* picture;
    int width;
    int height;
    int bytesPerPixel;
    const std::uint8_t* pixels;
    Vector2f extent;
    Vector2f minCorner;
    Vector2f maxCorner;
    Vector2f origin;
    Vector2f cellSize;
    Vector2f inverseCellSize;
    std::vector<float> cellShare;
    std::vector<float> cumulative;
    bool positions;
};

} // namespace Fm3
