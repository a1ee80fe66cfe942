#pragma once

// The D3DX surface and texture helpers the renderer uses, written over the
// device interfaces, so that they serve every device of the layer.

#include "compat/d3d9/D3d9Interfaces.h"

namespace Fm3
{

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;

// Copies pixels of sourceRect (right and bottom edges excluded) from memory
// into destRect of the surface (null: the whole surface), converting between
// the formats; a compressed source of the destination's format and size is
// copied block for block, a compressed source into a plain destination is
// decoded and plain pixels into a compressed destination encoded
// (D3dDxtBlocks); between two other compressed formats or sizes nothing is
// converted. With D3DX_FILTER_NONE
// nothing is scaled: the part of the destination the source does not cover
// turns transparent black; any other filter scales by nearest pixel. Palettes and the colour key are not
// supported (null and 0). D3DERR_INVALIDCALL for a rectangle outside the
// surface or a pair of formats that cannot be converted.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const void* destPalette,
                                  const RECT* destRect, const void* source, D3DFORMAT sourceFormat,
                                  UINT sourcePitch, const void* sourcePalette, const RECT* sourceRect,
                                  DWORD filter, D3DCOLOR colorKey);

// The device's CreateTexture with the same arguments; levels 0 or
// D3DX_DEFAULT make the whole chain.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

} // namespace Fm3
