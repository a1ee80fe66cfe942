#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Which faces the device leaves out.
class CullState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(CullState, GlobalState::Cull)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 9;

    bool enabled;
    // 0 counter-clockwise, 1 clockwise
    std::int32_t frontFace;
    // 0 front, 1 back (the other one while the renderer culls in reverse)
    std::int32_t cullFace;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CullState)
