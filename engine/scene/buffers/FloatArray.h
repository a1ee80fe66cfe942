#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<float>
{
    using Component = float;
    static constexpr int Count = 1;
};

// Single floats.
class FloatArray : public SharedArray<float>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit FloatArray(int quantity = 0, float* block = nullptr, int usage = 1);
    ~FloatArray() override;

    // A copy of the source's elements, without its bindings; it keeps the
    // source's usage.
    FloatArray(const FloatArray& source);
    FloatArray& operator=(const FloatArray&) = delete;

    // Frees the block; with n > 0 and values given, the array becomes a
    // copy of those n floats, otherwise empty.
    void SetData(int n, const float* values);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::FloatArray)
