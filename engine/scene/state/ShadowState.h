#pragma once

#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// Whether a geometry casts a shadow; read by the shadow-map pass, never
// passed to the back end.
class ShadowState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(ShadowState, GlobalState::Shadow)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 2;

    bool castsShadow;
    // Carried and streamed; nothing here reads it.
    bool secondFlag;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadowState)
