#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Polygons drawn as lines instead of filled.
class WireframeState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(WireframeState, GlobalState::Wireframe)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 1;

    bool enabled;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::WireframeState)
