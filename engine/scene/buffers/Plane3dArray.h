#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Plane3d.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Plane3d>
{
    using Component = double;
    static constexpr int Count = 4;
};

// Double planes: normal x, y, z, then the constant.
class Plane3dArray : public SharedArray<Plane3d>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Plane3dArray(int quantity = 0, Plane3d* block = nullptr, int usage = 1);
    ~Plane3dArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Plane3dArray)
