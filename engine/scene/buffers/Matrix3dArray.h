#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix3d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix3d>
{
    using Component = double;
    static constexpr int Count = 9;
};

// 3x3 double matrices, row by row.
class Matrix3dArray : public SharedArray<Matrix3d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix3dArray(int quantity = 0, Matrix3d* block = nullptr, int usage = 1);
    ~Matrix3dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix3dArray)
