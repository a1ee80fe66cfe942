#pragma once

#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

// A vertex program that blends two poses of a mesh by a factor and lights
// the result with one directional light. Its constants come with the model
// file; the fifth one holds the factor.
class VertexBlendingShader : public VertexShader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The requirements and the text for the current renderer kind.
    VertexBlendingShader();
    ~VertexBlendingShader() override;

    // The first register of the fifth constant (of the last one when there
    // are fewer) becomes (factor, 0, 0, 0); nothing without constants.
    void SetBlendFactor(float factor);

    // The class data per renderer kind (OpenGL, Direct3D 9, null).
    static const ClassData ClassTable[3];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexBlendingShader)
