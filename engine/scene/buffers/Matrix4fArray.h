#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Matrix4f>
{
    using Component = float;
    static constexpr int Count = 16;
};

// 4x4 float matrices, row by row.
class Matrix4fArray : public SharedArray<Matrix4f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Matrix4fArray(int quantity = 0, Matrix4f* block = nullptr, int usage = 1);
    ~Matrix4fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Matrix4fArray)
