#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// The stencil test and what it does to the stencil buffer.
class StencilBufferState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(StencilBufferState, GlobalState::StencilBuffer)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 26;

    bool enabled;
    bool writable;
    // A comparison function.
    std::int32_t compare;
    std::int32_t reference;
    std::uint32_t mask;
    // Stencil operations: 0 keep, 1 zero, 2 replace, 3 increment, 4 decrement, 5 invert
    std::int32_t onStencilFail;
    std::int32_t onDepthFail;
    std::int32_t onDepthPass;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::StencilBufferState)
