#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Fog blended over what is drawn.
class FogState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(FogState, GlobalState::Fog)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 37;

    bool enabled;
    float start;
    float end;
    float density;
    ColorRGBA color;
    // 0 linear, 1 exponential, 2 exponential squared
    std::int32_t densityFunction;
    // 0 fastest, 1 nicest
    std::int32_t quality;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::FogState)
