#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexShader, "Fm3.VertexShader", Shader)
FM3_IMPLEMENT_FACTORY(VertexShader)

VertexShader::VertexShader() = default;

VertexShader::~VertexShader() = default;

} // namespace Fm3
