#pragma once

#include "engine/scene/shader/Shader.h"

namespace Fm3
{

// A per-vertex device program.
class VertexShader : public Shader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    VertexShader();
    ~VertexShader() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexShader)
