/*
 * Owns a heap array of doubles that is replaced, not grown, when the size changes. SetSize and
 * assignment free the old entries before requesting new ones and set the size only after success,
 * so a failed allocation leaves an empty vector. Old contents do not survive a SetSize, even to
 * the same size.
 */
#include "engine/foundation/math/DenseVector.h"

#include "engine/foundation/core/SystemCalls.h"

#include <climits>
#include <cstring>

namespace Fm3
{

namespace
{
double* AllocateEntries(int count)
{
    // Limits the byte size to an int's range: at most 268435455 entries.
    if (count <= 0 || static_cast<unsigned long long>(count) > INT_MAX / sizeof(double))
        return nullptr;
    return static_cast<double*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(double)));
}
} // namespace

DenseVector::DenseVector(int count) : size(0), entries(nullptr)
{
    SetSize(count);
}

DenseVector::DenseVector(const DenseVector& other) : size(0), entries(nullptr)
{
    *this = other;
}

DenseVector::~DenseVector()
{
    Free();
}

void DenseVector::Free()
{
    SystemCalls::Deallocate(entries);
    entries = nullptr;
    size = 0;
}

void DenseVector::SetSize(int count)
{
    Free();
    entries = AllocateEntries(count);
    if (!entries)
        return;
    size = count;
    std::memset(entries, 0, static_cast<std::size_t>(size) * sizeof(double));
}

DenseVector& DenseVector::operator=(const DenseVector& other)
{
    if (this == &other)
        return *this;
    if (other.size <= 0)
    {
        Free();
        return *this;
    }
    if (size != other.size)
    {
        Free();
        // Left unfilled, since the copy below overwrites every entry.
        entries = AllocateEntries(other.size);
        if (!entries)
            return *this;
        size = other.size;
    }
    std::memcpy(entries, other.entries, static_cast<std::size_t>(size) * sizeof(double));
    return *this;
}

} // namespace Fm3
