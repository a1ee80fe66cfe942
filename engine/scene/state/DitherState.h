#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Dithering of the drawn colours.
class DitherState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(DitherState, GlobalState::Dither)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 1;

    bool enabled;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DitherState)
