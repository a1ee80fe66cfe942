// The Direct3D 9 renderer's programs and effect passes. Programs are not
// run yet; the passes that both back ends share draw as they do on OpenGL,
// the others draw nothing of their own.

#include "engine/renderers/common/SharedEffectPasses.h"
#include "engine/renderers/dx9/Dx9Renderer.h"

namespace Fm3
{

void Dx9Renderer::EnableVertexProgram(VertexShader*)
{
}

void Dx9Renderer::EnablePixelProgram(PixelShader*)
{
}

void Dx9Renderer::DisableVertexProgram(VertexShader*)
{
}

void Dx9Renderer::DisablePixelProgram(PixelShader*)
{
}

void Dx9Renderer::ReleaseProgram(Shader*)
{
}

void Dx9Renderer::DrawBumpMap()
{
}

void Dx9Renderer::DrawGlossMap()
{
}

void Dx9Renderer::DrawPlanarReflection()
{
}

void Dx9Renderer::DrawPlanarShadow()
{
}

void Dx9Renderer::DrawShadowMap()
{
}

void Dx9Renderer::DrawEnvironmentMap()
{
    DrawSubtreePass(this, currentNode, currentGeometry, currentNodeEffect);
}

void Dx9Renderer::DrawProjectedTexture()
{
    DrawSubtreePass(this, currentNode, currentGeometry, currentNodeEffect);
}

void Dx9Renderer::DrawAlphaSpot()
{
    DrawAlphaSpotPass(this, currentNode, currentGeometry, currentNodeEffect);
}

void Dx9Renderer::DrawPointSprite()
{
    DrawPointSpritePass(this, currentNode, currentGeometry, currentNodeEffect);
}

} // namespace Fm3
