#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/state/GlobalState.h"

#include <cstdint>

namespace Fm3
{

// The surface colours lighting works with.
class MaterialState : public GlobalState
{
    FM3_DECLARE_GLOBAL_STATE(MaterialState, GlobalState::Material)

    // Bytes of the stream form after the SceneObject part.
    static constexpr int STREAM_BYTES = 68;

    ColorRGBA emissive;
    ColorRGBA ambient;
    ColorRGBA diffuse;
    ColorRGBA specular;
    float shininess;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::MaterialState)
