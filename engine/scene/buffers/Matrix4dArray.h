#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix4d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix4d>
{
    using Component = double;
    static constexpr int Count = 16;
};

// 4x4 double matrices, row by row.
class Matrix4dArray : public SharedArray<Matrix4d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix4dArray(int quantity = 0, Matrix4d* block = nullptr, int usage = 1);
    ~Matrix4dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix4dArray)
