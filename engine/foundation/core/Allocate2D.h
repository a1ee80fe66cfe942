#pragma once

namespace Fm3
{

// One block of rows x columns values and a table of row pointers into it,
// row r starting at element r * columns. The block is not filled. Free2D
// releases both; null is allowed.
template <typename T>
T** Allocate2D(int columns, int rows)
{
    T** table = new T*[static_cast<unsigned>(rows)];
    T* block = new T[static_cast<unsigned>(rows) * static_cast<unsigned>(columns)];
    for (int r = 0; r < rows; ++r)
        table[r] = block + static_cast<long long>(r) * columns;
    return table;
}

template <typename T>
void Free2D(T** table)
{
    if (!table)
        return;
    delete[] table[0];
    delete[] table;
}

} // namespace Fm3
