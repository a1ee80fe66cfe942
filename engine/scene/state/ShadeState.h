#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Flat or smooth shading.
class ShadeState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(ShadeState, GlobalState::Shade)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 4;

    // 0 flat, 1 smooth
    std::int32_t mode;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadeState)
