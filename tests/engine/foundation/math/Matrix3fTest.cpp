#include "engine/foundation/math/Matrix3f.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Fm3;

namespace
{

// Floats of every sign and many magnitudes, the same on every run.
class FloatSource
{
public:
    float Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const float mantissa = static_cast<float>(state >> 40) / 16777216.0f; // [0, 1)
        const int exponent = static_cast<int>((state >> 32) & 31) - 16;
        const float value = std::ldexp(mantissa, exponent);
        return (state >> 31) & 1 ? -value : value;
    }

private:
    std::uint64_t state = 0x2545f4914f6cdd1dull;
};

// Matrices whose products round in many ways, with the special values the
// physics meets: zeros of both signs, the identity, huge and tiny entries.
std::vector<Matrix3f> SampleMatrices()
{
    std::vector<Matrix3f> matrices = {
        Matrix3f::IDENTITY,
        Matrix3f(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f),
        Matrix3f(FLT_MAX, 1.0f, -FLT_MAX, 2.0f, FLT_MIN, 3.0f, -1e-40f, 4.0f, 5.0f),
        Matrix3f(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f),
    };
    FloatSource source;
    for (int m = 0; m < 40; ++m)
    {
        Matrix3f random;
        for (float& e : random.entry)
            e = source.Next();
        matrices.push_back(random);
    }
    return matrices;
}

bool SameBits(const float* a, const float* b, int count)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<std::size_t>(count)) == 0;
}

} // namespace

// The products must round exactly as the scalar sums written out in order,
// so that the physics built on them replays bit for bit.
TEST(Matrix3f, ProductRoundsAsTheScalarSumsInOrder)
{
    const std::vector<Matrix3f> matrices = SampleMatrices();
    for (std::size_t i = 0; i < matrices.size(); ++i)
    {
        for (std::size_t j = 0; j < matrices.size(); j += 3)
        {
            const Matrix3f& a = matrices[i];
            const Matrix3f& b = matrices[j];
            Matrix3f expected;
            for (int r = 0; r < 3; ++r)
            {
                for (int c = 0; c < 3; ++c)
                    expected(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
            }
            const Matrix3f product = a * b;
            EXPECT_TRUE(SameBits(product.entry, expected.entry, 9)) << i << " x " << j;
        }
    }
    // The product may be stored over either factor.
    Matrix3f a = matrices[4];
    const Matrix3f b = matrices[5];
    const Matrix3f expected = a * b;
    a = a * a;
    EXPECT_TRUE(SameBits(a.entry, (matrices[4] * matrices[4]).entry, 9));
    a = matrices[4];
    a = a * b;
    EXPECT_TRUE(SameBits(a.entry, expected.entry, 9));
}

TEST(Matrix3f, TransformPointsRoundsAsMatrixTimesPointPlusOffset)
{
    const std::vector<Matrix3f> matrices = SampleMatrices();
    FloatSource source;
    std::vector<Vector3f> points;
    for (int p = 0; p < 37; ++p)
        points.emplace_back(source.Next(), source.Next(), source.Next());
    points.emplace_back(-0.0f, 0.0f, -0.0f);
    for (std::size_t i = 0; i < matrices.size(); ++i)
    {
        const Vector3f offset(source.Next(), source.Next(), source.Next());
        std::vector<Vector3f> moved(points.size());
        TransformPoints(matrices[i], offset, points.data(), static_cast<int>(points.size()), moved.data());
        for (std::size_t p = 0; p < points.size(); ++p)
        {
            const Vector3f expected = matrices[i] * points[p] + offset;
            EXPECT_TRUE(SameBits(&moved[p].x, &expected.x, 3)) << "matrix " << i << ", point " << p;
        }
    }

    // In place; nothing past the count is written.
    std::vector<Vector3f> inPlace = points;
    const Vector3f sentinel(1.5f, 2.5f, 3.5f);
    inPlace.push_back(sentinel);
    const Vector3f offset(0.25f, -8.0f, 1e-3f);
    TransformPoints(matrices[7], offset, inPlace.data(), static_cast<int>(points.size()), inPlace.data());
    for (std::size_t p = 0; p < points.size(); ++p)
    {
        const Vector3f expected = matrices[7] * points[p] + offset;
        EXPECT_TRUE(SameBits(&inPlace[p].x, &expected.x, 3)) << "point " << p;
    }
    EXPECT_TRUE(SameBits(&inPlace.back().x, &sentinel.x, 3));
    TransformPoints(matrices[7], offset, inPlace.data(), 0, inPlace.data());
}
