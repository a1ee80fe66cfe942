#pragma once

#include "engine/foundation/math/DenseVector.h"

#include <type_traits>

namespace Fm3
{

// A matrix whose size is chosen at run time: one block of rows x columns
// values and a table of row pointers into it. Elements are always reached
// through the table: an inversion exchanges table entries, so after it the
// block's order is not the row order. Used in float and double form; the
// product and the inverse exist for doubles.
template <typename Real>
class DenseMatrix
{
public:
    DenseMatrix();
    DenseMatrix(int rows, int columns);
    DenseMatrix(const DenseMatrix& other);
    ~DenseMatrix();

    // Source quantity <= 0: becomes empty. Reallocates (without zero-filling)
    // when rows or columns differ, then copies element by element through
    // both row tables.
    DenseMatrix& operator=(const DenseMatrix& other);

    // Frees block and table; rows <= 0 or columns <= 0: empty; otherwise a
    // zero-filled block and a table in block order.
    void SetSize(int rows, int columns);

    int GetRows() const { return rows; }
    int GetColumns() const { return columns; }
    int GetQuantity() const { return quantity; }
    Real* operator[](int row) { return table[row]; }
    const Real* operator[](int row) const { return table[row]; }
    Real& operator()(int row, int column) { return table[row][column]; }
    Real operator()(int row, int column) const { return table[row][column]; }

    // Entry r of the result is row r dotted with the first `columns` entries
    // of v; entries that v lacks count as 0.
    DenseVector operator*(const DenseVector& v) const requires std::is_same_v<Real, double>;

    // Gauss-Jordan elimination with full pivoting. False for a matrix that is
    // not square (out untouched) or singular (out holds a partial result).
    bool Inverse(DenseMatrix& out) const requires std::is_same_v<Real, double>;

private:
    void Free();
    bool Allocate(int rowCount, int columnCount);

    int rows;
    int columns;
    int quantity;
    Real* block;
    Real** table;
};

extern template class DenseMatrix<float>;
extern template class DenseMatrix<double>;

} // namespace Fm3
