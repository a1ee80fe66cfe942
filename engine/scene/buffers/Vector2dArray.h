#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector2d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector2d>
{
    using Component = double;
    static constexpr int Count = 2;
};

// Two-double vectors.
class Vector2dArray : public SharedArray<Vector2d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector2dArray(int quantity = 0, Vector2d* block = nullptr, int usage = 1);
    ~Vector2dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector2dArray)
