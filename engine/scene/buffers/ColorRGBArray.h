#pragma once

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/scene/buffers/SharedArray.h"

namespace Fm3
{

template <>
struct SharedArrayElement<ColorRGB>
{
    using Component = float;
    static constexpr int Count = 3;
};

// Three-float colours r, g, b. A renderer holding a device copy is told through ReleaseColorRGBArray when the
// array goes.
class ColorRGBArray : public SharedArray<ColorRGB>
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Takes over `block` (quantity elements from SystemCalls::Allocate). The
    // factory makes an empty array with usage 1.
    explicit ColorRGBArray(int quantity = 0, ColorRGB* block = nullptr, int usage = 1);
    ~ColorRGBArray() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ColorRGBArray)
