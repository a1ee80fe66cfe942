#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/SharedArray.h"

#include <cstdint>

namespace Fm3
{

template <>
struct SharedArrayElement<std::int32_t>
{
    using Component = std::int32_t;
    static constexpr int Count = 1;
};

// 32-bit integers: triangle indices. A renderer holding a device copy is told through ReleaseIntArray when
// the array goes.
class IntArray : public SharedArray<std::int32_t>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit IntArray(int quantity = 0, std::int32_t* block = nullptr, int usage = 1);
    ~IntArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IntArray)
