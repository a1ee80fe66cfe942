/*
 * Checks that dense matrices keep their entries right through inversion, copying, resizing and
 * products with a vector. Matrices are filled from flat lists, row by row, and compared with such
 * lists. Rows are reached through a table of pointers that inversion may reorder, so results are
 * copied, assigned to and multiplied after an inversion as well. Inverse returns whether the
 * matrix could be inverted and writes its result to the argument.
 */
#include "engine/foundation/math/DenseMatrix.h"
#include "engine/foundation/math/DenseVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Fm3;

namespace
{

// The list must hold at least rows * columns values. Entry (r, c) comes from r * columns + c, so
// (1, 0) of a 2x3 matrix is values[3].
DenseMatrix<double> Make(int rows, int columns, const std::vector<double>& values)
{
    DenseMatrix<double> m(rows, columns);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
            m(r, c) = values[static_cast<std::size_t>(r * columns + c)];
    }
    return m;
}

void ExpectEntries(const DenseMatrix<double>& m, const std::vector<double>& values, double tolerance)
{
    // Has to come first and be fatal, because the loops index the list by the size of the matrix.
    // A tolerance of 0 asks for exact equality.
    ASSERT_EQ(m.GetQuantity(), static_cast<int>(values.size()));
    for (int r = 0; r < m.GetRows(); ++r)
    {
        for (int c = 0; c < m.GetColumns(); ++c)
            EXPECT_NEAR(m(r, c), values[static_cast<std::size_t>(r * m.GetColumns() + c)], tolerance)
                << "row " << r << " column " << c;
    }
}

struct InverseCase
{
    const char* name;
    int n;
    std::vector<double> input;
    bool invertible;
    std::vector<double> inverse; // empty: only A * inverse = I is checked
};

// A zero in the top left corner, as in the swap and the cyclic case, cannot be divided by and
// forces a row exchange.
const InverseCase inverseCases[] = {
    {"swap needs a pivot exchange", 2, {0, 1, 1, 0}, true, {0, 1, 1, 0}},
    {"diagonal", 2, {2, 0, 0, 4}, true, {0.5, 0, 0, 0.25}},
    {"one by one", 1, {-4}, true, {-0.25}},
    {"general 3x3", 3, {2, 0, 1, 1, 1, 0, 0, 3, 1}, true, {0.2, 0.6, -0.2, -0.2, 0.4, 0.2, 0.6, -1.2, 0.4}},
    {"cyclic permutation", 3, {0, 0, 5, 2, 0, 0, 0, 4, 0}, true, {0, 0.5, 0, 0, 0, 0.25, 0.2, 0, 0}},
    {"4x4 with pivots everywhere", 4, {1, 2, 0, 7, 3, 0, 5, 1, 0, 6, 1, 2, 4, 1, 8, 0}, true, {}},
    {"zero row", 3, {1, 2, 3, 0, 0, 0, 4, 5, 6}, false, {}},
    {"equal rows", 3, {1, 2, 4, 3, 5, 7, 1, 2, 4}, false, {}},
    {"zero matrix", 2, {0, 0, 0, 0}, false, {}},
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its name instead
// of its raw bytes.
void PrintTo(const InverseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DenseInverse : public ::testing::TestWithParam<InverseCase>
{
};

TEST_P(DenseInverse, InvertsOrReportsSingular)
{
    const InverseCase& c = GetParam();
    const DenseMatrix<double> a = Make(c.n, c.n, c.input);
    DenseMatrix<double> out;
    ASSERT_EQ(a.Inverse(out), c.invertible);
    if (!c.invertible)
        return;
    if (!c.inverse.empty())
        ExpectEntries(out, c.inverse, 1e-12);
    // Multiplies back to the identity matrix. For a case without a listed inverse this is the sole
    // check of the entries.
    for (int r = 0; r < c.n; ++r)
    {
        for (int col = 0; col < c.n; ++col)
        {
            double sum = 0;
            for (int k = 0; k < c.n; ++k)
                sum += a(r, k) * out(k, col);
            EXPECT_NEAR(sum, r == col ? 1.0 : 0.0, 1e-12) << "row " << r << " column " << col;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DenseInverse, ::testing::ValuesIn(inverseCases),
                         [](const ::testing::TestParamInfo<InverseCase>& info)
                         {
                             // GoogleTest allows letters, digits and underscores in these names
                             // and needs them to be unique, so "general 3x3" becomes general_3x3.
                             // The cast is there because isalnum is undefined for negative char
                             // values.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(DenseMatrix, InverseOfANonSquareMatrixLeavesOutUntouched)
{
    const DenseMatrix<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    // Neither the size nor the entries match what a 2x3 input could leave, so a resize or a write
    // before the refusal would show.
    DenseMatrix<double> out = Make(2, 2, {7, 8, 9, 10});
    EXPECT_FALSE(a.Inverse(out));
    ExpectEntries(out, {7, 8, 9, 10}, 0);
}

TEST(DenseMatrix, InverseOfAnEmptyMatrixIsEmpty)
{
    const DenseMatrix<double> empty;
    DenseMatrix<double> out = Make(2, 2, {7, 8, 9, 10});
    // Having no rows counts as success, and the 2x2 target must shrink to nothing rather than keep
    // its old entries.
    EXPECT_TRUE(empty.Inverse(out));
    EXPECT_EQ(out.GetRows(), 0);
    EXPECT_EQ(out.GetColumns(), 0);
    EXPECT_EQ(out.GetQuantity(), 0);
}

// The inversion exchanges row-table entries; copies and products must still
// see the rows in order, and the copy's own table is in block order.
TEST(DenseMatrix, CopiesAndProductsAfterInversionKeepTheRowOrder)
{
    const DenseMatrix<double> a = Make(3, 3, {0, 0, 5, 2, 0, 0, 0, 4, 0});
    DenseMatrix<double> inverse;
    ASSERT_TRUE(a.Inverse(inverse));
    const std::vector<double> expected = {0, 0.5, 0, 0, 0, 0.25, 0.2, 0, 0};

    DenseMatrix<double> fresh;
    fresh = inverse;
    ExpectEntries(fresh, expected, 1e-15);
    // Checks the addresses, not the values: rows of the copy must lie 3 entries apart in one
    // block, even though the source's table is out of order.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(fresh[r], fresh[0] + 3 * r);

    // Here the target already has the right size, so the copy must replace the nines without help
    // from a resize.
    DenseMatrix<double> sameSize = Make(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    sameSize = inverse;
    ExpectEntries(sameSize, expected, 1e-15);

    // Assigning into the inverted matrix itself goes through its permuted table.
    inverse = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ExpectEntries(inverse, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0);

    DenseVector v(3);
    v[0] = 10;
    v[1] = 20;
    v[2] = 30;
    // The rows give 0.5 * 20 = 10, 0.25 * 30 = 7.5 and 0.2 * 10 = 2. Rows taken in the wrong order
    // would swap these.
    const DenseVector product = fresh * v;
    ASSERT_EQ(product.GetSize(), 3);
    EXPECT_NEAR(product[0], 10, 1e-12);
    EXPECT_NEAR(product[1], 7.5, 1e-12);
    EXPECT_NEAR(product[2], 2, 1e-12);
}

TEST(DenseMatrix, ProductOfARectangularMatrix)
{
    const DenseMatrix<double> m = Make(2, 3, {1, 2, 3, 4, 5, 6});
    DenseVector v(3);
    v[0] = 1;
    v[1] = 0;
    v[2] = -1;
    const DenseVector product = m * v;
    ASSERT_EQ(product.GetSize(), 2);
    EXPECT_EQ(product[0], -2);
    EXPECT_EQ(product[1], -2);

    // A vector shorter than a row is not read past its end.
    DenseVector shortVector(2);
    shortVector[0] = 1;
    shortVector[1] = 1;
    // The third column is left out: 1 + 2 = 3 and 4 + 5 = 9.
    const DenseVector partial = m * shortVector;
    EXPECT_EQ(partial[0], 3);
    EXPECT_EQ(partial[1], 9);
}

TEST(DenseMatrix, SizesAndEmptyObjects)
{
    const DenseVector none(0);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetEntries(), nullptr);

    DenseMatrix<float> m(2, 2);
    // One zero dimension makes both zero, so the 5 is not kept.
    m.SetSize(0, 5);
    EXPECT_EQ(m.GetRows(), 0);
    EXPECT_EQ(m.GetColumns(), 0);
    EXPECT_EQ(m.GetQuantity(), 0);

    m.SetSize(2, 3);
    m(1, 2) = 4;
    // Six entries before and after, so the storage need not change in size. The 4 must be cleared
    // all the same.
    m.SetSize(3, 2);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(m(r, c), 0.0f);
    }

    DenseVector v(2);
    v[1] = 3;
    DenseVector longer(4);
    // Assignment takes over the size of the source, shrinking from 4 to 2, while SetSize further
    // down clears the entries.
    longer = v;
    EXPECT_EQ(longer.GetSize(), 2);
    EXPECT_EQ(longer[1], 3);
    longer = none;
    EXPECT_EQ(longer.GetSize(), 0);
    v.SetSize(3);
    EXPECT_EQ(v[1], 0);

    const DenseMatrix<double> source = Make(2, 2, {1, 2, 3, 4});
    DenseMatrix<double> target = Make(3, 1, {5, 6, 7});
    target = DenseMatrix<double>();
    EXPECT_EQ(target.GetQuantity(), 0);
    // Grows again from the empty state that the line before left.
    target = source;
    ExpectEntries(target, {1, 2, 3, 4}, 0);
}

} // namespace
