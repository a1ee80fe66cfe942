// The Direct3D 9 renderer's textures and texture units. No device textures
// are made yet; releasing one that exists gives it back to the device.

#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"

namespace Fm3
{

RendererResourceId Dx9Renderer::LoadTexture(Texture*, Image*, int)
{
    return RendererResourceId();
}

// No render textures in this back end.
RendererResourceId Dx9Renderer::LoadDepthTexture(DepthTexture*)
{
    return RendererResourceId();
}

void Dx9Renderer::ReleaseTexture(RendererResourceId* identifier)
{
    if (!identifier)
        return;
    if (auto* texture = Dx9ObjectOf<IDirect3DTexture9>(*identifier))
    {
        texture->Release();
        --textureCount;
    }
    *identifier = RendererResourceId();
}

void Dx9Renderer::EnableTexture(int, int, Effect*)
{
}

void Dx9Renderer::EnableTexture2(int, int, LockableEffect*)
{
}

void Dx9Renderer::DisableTexture(int unit, int, Effect*)
{
    if (unit >= 0 && static_cast<std::size_t>(unit) < units.size())
        units[static_cast<std::size_t>(unit)].enabled = 0;
    activeUnit = unit;
}

void Dx9Renderer::DisableTexture2(int unit, int index, LockableEffect*)
{
    DisableTexture(unit, index, nullptr);
}

void Dx9Renderer::SelectTextureUnit(int unit)
{
    activeUnit = unit;
}

void Dx9Renderer::EnableUVs(Vector2fArray* uvs)
{
    if (activeUnit >= 0 && static_cast<std::size_t>(activeUnit) < units.size())
        units[static_cast<std::size_t>(activeUnit)].uvs = uvs;
}

void Dx9Renderer::DisableUVs(Vector2fArray*)
{
    if (activeUnit >= 0 && static_cast<std::size_t>(activeUnit) < units.size())
        units[static_cast<std::size_t>(activeUnit)].uvs = nullptr;
}

} // namespace Fm3
