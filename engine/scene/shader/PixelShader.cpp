/*
 * Gives PixelShader its run-time type and factory and fixes its kind as PixelProgram.
 */
#include "engine/scene/shader/PixelShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PixelShader, "Fm3.PixelShader", Shader)
FM3_IMPLEMENT_FACTORY(PixelShader)

PixelShader::PixelShader() : Shader(PixelProgram)
{
}

PixelShader::~PixelShader() = default;

} // namespace Fm3
