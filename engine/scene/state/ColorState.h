#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// The current vertex colour.
class ColorState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(ColorState, GlobalState::Color)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 16;

    ColorRGBA color;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ColorState)
