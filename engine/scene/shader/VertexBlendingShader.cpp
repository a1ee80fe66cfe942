#include "engine/scene/shader/VertexBlendingShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexBlendingShader, "Fm3.VertexBlendingShader", VertexShader)
FM3_IMPLEMENT_FACTORY(VertexBlendingShader)

VertexBlendingShader::VertexBlendingShader() = default;

VertexBlendingShader::~VertexBlendingShader() = default;

void VertexBlendingShader::SetBlendFactor(float factor)
{
    const int count = GetConstantCount();
    if (count == 0)
        return;
    const int constant = count < 5 ? count - 1 : 4;
    float* values = GetConstantData(constant);
    if (!values || GetRegisterCount(constant) < 1)
        return;
    values[0] = factor;
    values[1] = 0.0f;
    values[2] = 0.0f;
    values[3] = 0.0f;
}

} // namespace Fm3
