#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Quaterniond.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Quaterniond>
{
    using Component = double;
    static constexpr int Count = 4;
};

// Double quaternions w, x, y, z.
class QuaterniondArray : public SharedArray<Quaterniond>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit QuaterniondArray(int quantity = 0, Quaterniond* block = nullptr, int usage = 1);
    ~QuaterniondArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::QuaterniondArray)
