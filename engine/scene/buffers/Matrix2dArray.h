#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix2d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix2d>
{
    using Component = double;
    static constexpr int Count = 4;
};

// 2x2 double matrices, row by row.
class Matrix2dArray : public SharedArray<Matrix2d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix2dArray(int quantity = 0, Matrix2d* block = nullptr, int usage = 1);
    ~Matrix2dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix2dArray)
