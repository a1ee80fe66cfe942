#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector4d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector4d>
{
    using Component = double;
    static constexpr int Count = 4;
};

// Four-double vectors.
class Vector4dArray : public SharedArray<Vector4d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector4dArray(int quantity = 0, Vector4d* block = nullptr, int usage = 1);
    ~Vector4dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector4dArray)
