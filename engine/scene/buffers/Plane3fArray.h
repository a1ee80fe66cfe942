#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Plane3f.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Plane3f>
{
    using Component = float;
    static constexpr int Count = 4;
};

// Float planes: normal x, y, z, then the constant.
class Plane3fArray : public SharedArray<Plane3f>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit Plane3fArray(int quantity = 0, Plane3f* block = nullptr, int usage = 1);
    ~Plane3fArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Plane3fArray)
