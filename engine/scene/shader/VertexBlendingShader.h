#pragma once

#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

// A vertex program that blends two blocks of a geometry's vertices by a
// factor held in its blend constant.
class VertexBlendingShader : public VertexShader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    VertexBlendingShader();
    ~VertexBlendingShader() override;

    // The blend constant (the first register of the fifth constant, of the
    // last one when there are fewer) becomes (factor, 0, 0, 0).
    void SetBlendFactor(float factor);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexBlendingShader)
