/*
 * Solves a symmetric 3x3 eigenproblem in place. Solve3 first brings the input to tridiagonal form,
 * leaving the transform in matrix; QL sweeps then shrink the subdiagonal while applying their
 * plane rotations to the columns of matrix. The diagonal ends up as the eigenvalues, sorted
 * together with their columns. isRotation follows the sign of the determinant up to the last step,
 * which turns a reflection into a rotation.
 */
#include "engine/foundation/math/SymmetricEigenSolver.h"

#include "engine/foundation/core/SystemCalls.h"

#include <cmath>

namespace Fm3
{

namespace
{
float* AllocateFloats(int count)
{
    if (count <= 0)
        return nullptr;
    float* values =
        static_cast<float*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(float)));
    if (values)
    {
        for (int i = 0; i < count; ++i)
            values[i] = 0.0f;
    }
    return values;
}
} // namespace

SymmetricEigenSolver::SymmetricEigenSolver(int n)
    : size(n), matrix(n, n), diagonal(AllocateFloats(n)), subdiagonal(AllocateFloats(n)), isRotation(false)
{
}

SymmetricEigenSolver::~SymmetricEigenSolver()
{
    SystemCalls::Deallocate(diagonal);
    SystemCalls::Deallocate(subdiagonal);
}

void SymmetricEigenSolver::Solve3()
{
    if (size != 3 || matrix.GetRows() != 3 || !diagonal || !subdiagonal)
        return;
    Tridiagonal3();
    QLAlgorithm();
    IncreasingSort();
    GuaranteeRotation();
}

Vector3f SymmetricEigenSolver::GetEigenvector(int i) const
{
    if (size != 3 || matrix.GetRows() != 3)
        return Vector3f::ZERO;
    return Vector3f(matrix(0, i), matrix(1, i), matrix(2, i));
}

void SymmetricEigenSolver::Tridiagonal3()
{
    const float m00 = matrix(0, 0), m01 = matrix(0, 1), m02 = matrix(0, 2);
    const float m11 = matrix(1, 1), m12 = matrix(1, 2), m22 = matrix(2, 2);

    diagonal[0] = m00;
    subdiagonal[2] = 0.0f;
    // A reflection in the last two axes moves m02 into the subdiagonal: m01 = 3 and m02 = 4 give
    // length 5, a = 0.6 and b = 0.8. Its determinant is -(a*a + b*b) = -1, hence the false flag.
    if (m02 != 0.0f)
    {
        const float length = std::sqrt(m01 * m01 + m02 * m02);
        const float a = m01 / length;
        const float b = m02 / length;
        const float q = 2.0f * a * m12 + b * (m22 - m11);
        diagonal[1] = m11 + b * q;
        diagonal[2] = m22 - b * q;
        subdiagonal[0] = length;
        subdiagonal[1] = m12 - a * q;
        matrix(0, 0) = 1.0f;
        matrix(0, 1) = 0.0f;
        matrix(0, 2) = 0.0f;
        matrix(1, 0) = 0.0f;
        matrix(1, 1) = a;
        matrix(1, 2) = b;
        matrix(2, 0) = 0.0f;
        matrix(2, 1) = b;
        matrix(2, 2) = -a;
        isRotation = false;
    }
    else
    {
        diagonal[1] = m11;
        diagonal[2] = m22;
        subdiagonal[0] = m01;
        subdiagonal[1] = m12;
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                matrix(r, c) = r == c ? 1.0f : 0.0f;
        }
        isRotation = true;
    }
}

void SymmetricEigenSolver::QLAlgorithm()
{
    const int maxIterations = 32;
    float* d = diagonal;
    float* e = subdiagonal;

    for (int i0 = 0; i0 < size; ++i0)
    {
        int iteration;
        for (iteration = 0; iteration < maxIterations; ++iteration)
        {
            int i2;
            for (i2 = i0; i2 <= size - 2; ++i2)
            {
                const float sum = std::fabs(d[i2]) + std::fabs(d[i2 + 1]);
                // When adding e[i2] no longer changes the sum in floating point, the entry counts
                // as zero and the matrix splits here; without a split i2 ends at size - 1.
                if (std::fabs(e[i2]) + sum == sum)
                    break;
            }
            if (i2 == i0)
                break;

            // The shift is the eigenvalue, nearer to d[i0], of the 2x2 block at i0. With d = 1 and
            // 3 and e = 1, g is 1, r is 1.414 and the shift is 1 - 1 / 2.414 = 0.586. Giving r the
            // sign of g keeps the divisor at least 1 in size.
            float g = (d[i0 + 1] - d[i0]) / (2.0f * e[i0]);
            float r = std::sqrt(g * g + 1.0f);
            if (g >= 0.0f)
                g = d[i2] - d[i0] + e[i0] / (g + r);
            else
                g = d[i2] - d[i0] + e[i0] / (g - r);

            float sine = 1.0f, cosine = 1.0f, p = 0.0f;
            for (int i3 = i2 - 1; i3 >= i0; --i3)
            {
                float f = sine * e[i3];
                const float b = cosine * e[i3];
                // Dividing by the larger of the two keeps the ratio within 1: f = 4 and g = 3 give
                // r = 1.25, e[i3 + 1] = 5, sine 0.8 and cosine 0.6.
                if (std::fabs(f) >= std::fabs(g))
                {
                    cosine = g / f;
                    r = std::sqrt(cosine * cosine + 1.0f);
                    e[i3 + 1] = f * r;
                    sine = 1.0f / r;
                    cosine *= sine;
                }
                else
                {
                    sine = f / g;
                    r = std::sqrt(sine * sine + 1.0f);
                    e[i3 + 1] = g * r;
                    cosine = 1.0f / r;
                    sine *= cosine;
                }
                g = d[i3 + 1] - p;
                r = (d[i3] - g) * sine + 2.0f * b * cosine;
                p = sine * r;
                d[i3 + 1] = g + p;
                g = cosine * r - b;

                // Columns i3 and i3 + 1 turn by the same rotation; its determinant is 1, so
                // isRotation needs no change.
                for (int i4 = 0; i4 < size; ++i4)
                {
                    f = matrix(i4, i3 + 1);
                    matrix(i4, i3 + 1) = sine * matrix(i4, i3) + cosine * f;
                    matrix(i4, i3) = cosine * matrix(i4, i3) - sine * f;
                }
            }
            d[i0] -= p;
            e[i0] = g;
            e[i2] = 0.0f;
        }
        if (iteration == maxIterations)
            return;
    }
}

void SymmetricEigenSolver::IncreasingSort()
{
    for (int i0 = 0; i0 <= size - 2; ++i0)
    {
        int i1 = i0;
        float smallest = diagonal[i0];
        for (int i2 = i0 + 1; i2 < size; ++i2)
        {
            if (diagonal[i2] < smallest)
            {
                i1 = i2;
                smallest = diagonal[i2];
            }
        }
        if (i1 == i0)
            continue;
        diagonal[i1] = diagonal[i0];
        diagonal[i0] = smallest;
        for (int r = 0; r < size; ++r)
        {
            const float swap = matrix(r, i0);
            matrix(r, i0) = matrix(r, i1);
            matrix(r, i1) = swap;
        }
        // Swapping two columns negates the determinant. Eigenvalues 3, 1, 2 take two swaps, by way
        // of 1, 3, 2, and leave the flag as it was.
        isRotation = !isRotation;
    }
}

void SymmetricEigenSolver::GuaranteeRotation()
{
    if (isRotation)
        return;
    // A negated eigenvector is still one for the same eigenvalue, and flipping a single column
    // turns the determinant from -1 to 1.
    for (int r = 0; r < size; ++r)
        matrix(r, 0) = -matrix(r, 0);
}

} // namespace Fm3
