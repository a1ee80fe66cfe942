#pragma once

#include "engine/scene/effect/ShaderEffect.h"

namespace Fm3
{

// The shader effect of skinned meshes: a ShaderEffect under a type of its
// own, which its clones keep.
class SkinningEffect : public ShaderEffect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SkinningEffect();
    ~SkinningEffect() override;

    // A SkinningEffect sharing this one's data and programs.
    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SkinningEffect)
