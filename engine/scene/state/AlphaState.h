#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Blending of the drawn colour with the frame buffer and the alpha test.
class AlphaState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(AlphaState, GlobalState::Alpha)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 18;

    bool blendEnabled;
    // 0 zero, 1 one, 2 destination colour, 3 one minus destination colour,
    // 4 source alpha, 5 one minus source alpha, 6 destination alpha,
    // 7 one minus destination alpha, 8 source alpha saturated, 9 constant colour,
    // 10 one minus constant colour, 11 constant alpha, 12 one minus constant alpha
    std::int32_t sourceBlend;
    // 0 zero, 1 one, 2 source colour, 3 one minus source colour, 4 source alpha,
    // 5 one minus source alpha, 6 destination alpha, 7 one minus destination alpha,
    // 8 constant colour, 9 one minus constant colour, 10 constant alpha,
    // 11 one minus constant alpha
    std::int32_t destinationBlend;
    bool testEnabled;
    // A comparison function.
    std::int32_t testFunction;
    float reference;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AlphaState)
