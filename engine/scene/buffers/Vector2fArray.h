#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector2f>
{
    using Component = float;
    static constexpr int Count = 2;
};

// Two-float vectors: texture coordinates. A renderer holding a device copy is told through
// ReleaseVector2fArray when the array goes.
class Vector2fArray : public SharedArray<Vector2f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector2fArray(int quantity = 0, Vector2f* block = nullptr, int usage = 1);
    ~Vector2fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector2fArray)
