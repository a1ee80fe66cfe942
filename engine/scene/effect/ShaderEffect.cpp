#include "engine/scene/effect/ShaderEffect.h"

#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShaderEffect, "Fm3.ShaderEffect", Effect)
FM3_IMPLEMENT_FACTORY(ShaderEffect)

ShaderEffect::ShaderEffect()
{
    drawFunction = &Renderer::DrawShader;
}

ShaderEffect::~ShaderEffect() = default;

Effect* ShaderEffect::Clone() const
{
    ShaderEffect* copy = new ShaderEffect;
    CopyTo(copy);
    return copy;
}

void ShaderEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    if (target && target != this && target->IsKindOf(ShaderEffect::ClassType()))
    {
        auto* shaderTarget = static_cast<ShaderEffect*>(target);
        shaderTarget->vertexShader = vertexShader;
        shaderTarget->pixelShader = pixelShader;
    }
}

VertexShader* ShaderEffect::GetVertexShader() const
{
    return vertexShader;
}

void ShaderEffect::SetVertexShader(VertexShader* shader)
{
    vertexShader = shader;
}

PixelShader* ShaderEffect::GetPixelShader() const
{
    return pixelShader;
}

void ShaderEffect::SetPixelShader(PixelShader* shader)
{
    pixelShader = shader;
}

} // namespace Fm3
