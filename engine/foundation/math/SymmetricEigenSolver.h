#pragma once

#include "engine/foundation/math/DenseMatrix.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// Eigenvalues and eigenvectors of a symmetric 3x3 matrix: reduction to
// tridiagonal form, QL iteration with implicit shifts, then sorting by
// increasing eigenvalue. Afterwards the matrix holds the eigenvectors as its
// columns and always forms a proper rotation (determinant +1).
class SymmetricEigenSolver
{
public:
    // A size x size zero matrix.
    explicit SymmetricEigenSolver(int size);
    ~SymmetricEigenSolver();
    SymmetricEigenSolver(const SymmetricEigenSolver&) = delete;
    SymmetricEigenSolver& operator=(const SymmetricEigenSolver&) = delete;

    // An entry of the input matrix (both halves must be filled).
    float& Element(int row, int column) { return matrix(row, column); }

    // Solves a size-3 input; nothing for other sizes.
    void Solve3();

    float GetEigenvalue(int i) const { return diagonal[i]; }
    // Column i of the matrix; the zero vector unless the size is 3.
    Vector3f GetEigenvector(int i) const;
    bool IsRotation() const { return isRotation; }

private:
    void Tridiagonal3();
    void QLAlgorithm();
    void IncreasingSort();
    void GuaranteeRotation();

    int size;
    DenseMatrix<float> matrix;
    float* diagonal;
    float* subdiagonal;
    bool isRotation;
};

} // namespace Fm3
