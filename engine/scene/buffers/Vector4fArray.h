#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector4f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector4f>
{
    using Component = float;
    static constexpr int Count = 4;
};

// Four-float vectors: vertex attributes. A renderer holding a device copy is told through
// ReleaseVector4fArray when the array goes.
class Vector4fArray : public SharedArray<Vector4f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector4fArray(int quantity = 0, Vector4f* block = nullptr, int usage = 1);
    ~Vector4fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector4fArray)
