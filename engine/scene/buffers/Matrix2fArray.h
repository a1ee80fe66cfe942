#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix2f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix2f>
{
    using Component = float;
    static constexpr int Count = 4;
};

// 2x2 float matrices, row by row.
class Matrix2fArray : public SharedArray<Matrix2f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix2fArray(int quantity = 0, Matrix2f* block = nullptr, int usage = 1);
    ~Matrix2fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix2fArray)
