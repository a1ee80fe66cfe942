#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Vector3d>
{
    using Component = double;
    static constexpr int Count = 3;
};

// Three-double vectors.
class Vector3dArray : public SharedArray<Vector3d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Vector3dArray(int quantity = 0, Vector3d* block = nullptr, int usage = 1);
    ~Vector3dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Vector3dArray)
