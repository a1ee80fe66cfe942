#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// The depth test and depth writes.
class ZBufferState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(ZBufferState, GlobalState::ZBuffer)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 6;

    // False: every fragment passes the depth test
    bool enabled;
    bool writable;
    // A comparison function.
    std::int32_t compare;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ZBufferState)
