#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<Quaternionf>
{
    using Component = float;
    static constexpr int Count = 4;
};

// Float quaternions w, x, y, z: rotation keys.
class QuaternionfArray : public SharedArray<Quaternionf>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit QuaternionfArray(int quantity = 0, Quaternionf* block = nullptr, int usage = 1);
    ~QuaternionfArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::QuaternionfArray)
