#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<ColorRGBA>
{
    using Component = float;
    static constexpr int Count = 4;
};

// Four-float colours r, g, b, a. A renderer holding a device copy is told through ReleaseColorRGBAArray when
// the array goes.
class ColorRGBAArray : public SharedArray<ColorRGBA>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit ColorRGBAArray(int quantity = 0, ColorRGBA* block = nullptr, int usage = 1);
    ~ColorRGBAArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ColorRGBAArray)
