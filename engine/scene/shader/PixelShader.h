#pragma once

#include "engine/scene/shader/Shader.h"

namespace Fm3
{

// A per-pixel device program; its stream form is the Shader part alone.
class PixelShader : public Shader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    PixelShader();
    ~PixelShader() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PixelShader)
