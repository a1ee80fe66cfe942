/*
 * Stores a run-time sized matrix as one block of values plus a table of row pointers, and computes
 * products and inverses through that table. The sizes, block and table change together: Free
 * clears them all, and Allocate sets the sizes only once both requests succeed, so a failed
 * allocation leaves an empty matrix. Allocate expects an already freed matrix and does not fill
 * the block, which SetSize zeroes and assignment overwrites. Inverse works in place on a copy,
 * exchanging row pointers instead of row contents.
 */
#include "engine/foundation/math/DenseMatrix.h"

#include "engine/foundation/core/SystemCalls.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace Fm3
{

template <typename Real>
DenseMatrix<Real>::DenseMatrix() : rows(0), columns(0), quantity(0), block(nullptr), table(nullptr)
{
}

template <typename Real>
DenseMatrix<Real>::DenseMatrix(int rowCount, int columnCount)
    : rows(0), columns(0), quantity(0), block(nullptr), table(nullptr)
{
    SetSize(rowCount, columnCount);
}

// The members start out empty because the assignment reads the sizes and may free the pointers.
template <typename Real>
DenseMatrix<Real>::DenseMatrix(const DenseMatrix& other)
    : rows(0), columns(0), quantity(0), block(nullptr), table(nullptr)
{
    *this = other;
}

template <typename Real>
DenseMatrix<Real>::~DenseMatrix()
{
    Free();
}

template <typename Real>
void DenseMatrix<Real>::Free()
{
    SystemCalls::Deallocate(block);
    SystemCalls::Deallocate(table);
    block = nullptr;
    table = nullptr;
    rows = 0;
    columns = 0;
    quantity = 0;
}

template <typename Real>
bool DenseMatrix<Real>::Allocate(int rowCount, int columnCount)
{
    // Multiplied in 64 bits, since the product of two ints can overflow an int. The limit keeps
    // the byte size within an int: at most 268435455 doubles.
    const long long count = static_cast<long long>(rowCount) * columnCount;
    if (rowCount <= 0 || columnCount <= 0 || count > INT_MAX / static_cast<long long>(sizeof(Real)))
        return false;
    block = static_cast<Real*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(Real)));
    table = static_cast<Real**>(SystemCalls::Allocate(static_cast<std::size_t>(rowCount) * sizeof(Real*)));
    if (!block || !table)
    {
        // One of the two requests may have succeeded; Free releases it and leaves the matrix
        // empty.
        Free();
        return false;
    }
    rows = rowCount;
    columns = columnCount;
    quantity = static_cast<int>(count);
    // For 2 rows of 3 columns, row 0 starts at block + 0 and row 1 at block + 3.
    for (int r = 0; r < rows; ++r)
        table[r] = block + static_cast<long long>(r) * columns;
    return true;
}

template <typename Real>
void DenseMatrix<Real>::SetSize(int rowCount, int columnCount)
{
    Free();
    if (Allocate(rowCount, columnCount))
        std::memset(static_cast<void*>(block), 0, static_cast<std::size_t>(quantity) * sizeof(Real));
}

template <typename Real>
DenseMatrix<Real>& DenseMatrix<Real>::operator=(const DenseMatrix& other)
{
    if (this == &other)
        return *this;
    if (other.quantity <= 0)
    {
        Free();
        return *this;
    }
    // With equal sizes the storage is reused and the table keeps its present order, even one
    // permuted by an inversion. That is why the copy goes through both tables: a plain block copy
    // could mix up the rows.
    if (rows != other.rows || columns != other.columns)
    {
        Free();
        if (!Allocate(other.rows, other.columns))
            return *this;
    }
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
            table[r][c] = other.table[r][c];
    }
    return *this;
}

template <typename Real>
DenseVector DenseMatrix<Real>::operator*(const DenseVector& v) const requires std::is_same_v<Real, double>
{
    DenseVector result(rows);
    const int used = v.GetSize() < columns ? v.GetSize() : columns;
    for (int r = 0; r < rows && result.GetSize() == rows; ++r)
    {
        // Accumulates onto the zeros that the result's constructor wrote.
        for (int c = 0; c < used; ++c)
            result[r] += table[r][c] * v[c];
    }
    return result;
}

// Each step turns one column into a column of the inverse, so no second matrix is needed. An empty
// matrix counts as invertible and leaves out empty.
template <typename Real>
bool DenseMatrix<Real>::Inverse(DenseMatrix& out) const requires std::is_same_v<Real, double>
{
    if (rows > 0 && rows != columns)
        return false;

    out = *this;
    const int n = out.rows;
    if (n <= 0)
        return true;
    if (out.rows != rows)
        return false; // the copy could not be allocated

    int* columnIndex = static_cast<int*>(SystemCalls::Allocate(static_cast<std::size_t>(n) * sizeof(int)));
    int* rowIndex = static_cast<int*>(SystemCalls::Allocate(static_cast<std::size_t>(n) * sizeof(int)));
    bool* pivoted = static_cast<bool*>(SystemCalls::Allocate(static_cast<std::size_t>(n) * sizeof(bool)));
    auto freeWork = [&]()
    {
        SystemCalls::Deallocate(columnIndex);
        SystemCalls::Deallocate(rowIndex);
        SystemCalls::Deallocate(pivoted);
    };
    if (!columnIndex || !rowIndex || !pivoted)
    {
        freeWork();
        return false;
    }
    for (int i = 0; i < n; ++i)
        pivoted[i] = false;

    Real** m = out.table;
    for (int step = 0; step < n; ++step)
    {
        // The entry of largest magnitude among the rows and columns not yet
        // pivoted; the first one found wins a tie.
        Real largest = 0;
        int row = 0;
        int col = 0;
        for (int r = 0; r < n; ++r)
        {
            if (pivoted[r])
                continue;
            for (int c = 0; c < n; ++c)
            {
                if (pivoted[c])
                    continue;
                const Real magnitude = std::fabs(m[r][c]);
                if (magnitude > largest)
                {
                    largest = magnitude;
                    row = r;
                    col = c;
                }
            }
        }
        // The search starts from 0 and takes only larger magnitudes, so 0 here means that no
        // usable pivot is left. The test is exact: a nearly singular matrix still goes through.
        if (largest == 0)
        {
            freeWork();
            return false;
        }

        pivoted[col] = true;
        // Brings the pivot onto the diagonal at (col, col) by exchanging two row pointers. The
        // pair is recorded because the result's columns must be exchanged to match at the end.
        if (row != col)
        {
            Real* swap = m[row];
            m[row] = m[col];
            m[col] = swap;
        }
        rowIndex[step] = row;
        columnIndex[step] = col;

        const Real inverse = 1 / m[col][col];
        // The 1 stands for the identity's entry, so the scaling below leaves the pivot's
        // reciprocal here: a pivot of 4 becomes 0.25.
        m[col][col] = 1;
        for (int c = 0; c < n; ++c)
            m[col][c] *= inverse;

        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            // Saved before the entry is cleared; starting from 0, the loop then leaves minus
            // factor times the reciprocal in this column.
            const Real factor = m[r][col];
            m[r][col] = 0;
            for (int c = 0; c < n; ++c)
                m[r][c] -= m[col][c] * factor;
        }
    }

    for (int step = n - 1; step >= 0; --step)
    {
        // Exchanges are undone last to first. For rows (0, 2) and (4, 0), step 0 picks the 4 and
        // records row 1, column 0; elimination leaves (0.25, 0) and (0, 0.5), and exchanging
        // columns 1 and 0 gives the inverse (0, 0.25) and (0.5, 0).
        if (rowIndex[step] == columnIndex[step])
            continue;
        for (int r = 0; r < n; ++r)
        {
            const Real swap = m[r][rowIndex[step]];
            m[r][rowIndex[step]] = m[r][columnIndex[step]];
            m[r][columnIndex[step]] = swap;
        }
    }

    freeWork();
    return true;
}

// The member bodies live in this source file and the header declares these two forms extern, so
// another element type needs its own line here.
template class DenseMatrix<float>;
template class DenseMatrix<double>;

} // namespace Fm3
