#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix3f>
{
    using Component = float;
    static constexpr int Count = 9;
};

// 3x3 float matrices, row by row.
class Matrix3fArray : public SharedArray<Matrix3f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix3fArray(int quantity = 0, Matrix3f* block = nullptr, int usage = 1);
    ~Matrix3fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix3fArray)
