// The Direct3D 9 renderer's global states and lights. They do not reach the
// device yet: each setter leaves the device's state as it is.

#include "engine/renderers/dx9/Dx9Renderer.h"

namespace Fm3
{

void Dx9Renderer::SetAlphaState(AlphaState*)
{
}

void Dx9Renderer::SetCullState(CullState*)
{
}

void Dx9Renderer::SetDitherState(DitherState*)
{
}

void Dx9Renderer::SetFogState(FogState*)
{
}

void Dx9Renderer::SetMaterialState(MaterialState*)
{
}

void Dx9Renderer::SetShadeState(ShadeState*)
{
}

void Dx9Renderer::SetWireframeState(WireframeState*)
{
}

void Dx9Renderer::SetZBufferState(ZBufferState*)
{
}

void Dx9Renderer::SetStencilBufferState(StencilBufferState*)
{
}

void Dx9Renderer::SetColorState(ColorState*)
{
}

void Dx9Renderer::EnableLighting(int)
{
}

void Dx9Renderer::EnableLighting2(int)
{
}

void Dx9Renderer::DisableLighting()
{
}

void Dx9Renderer::DisableLighting2()
{
}

void Dx9Renderer::EnableLight(int, int, Light*)
{
}

void Dx9Renderer::DisableLight(int, Light*)
{
}

} // namespace Fm3
