#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <cstdint>

namespace Fm3
{

// What this back end keeps on a positions array it drew: the vertex buffer
// and declaration made for it, the stride and vertex count they were made
// with, the frame they were last filled in and whether every array of the
// draw was dynamic. The renderer's binding on the array holds the record's
// address whole (8 bytes); a lost device releases buffer and declaration
// and keeps the record, so that the next draw makes them again.
struct Dx9ArrayBinding
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    std::int32_t stride = 0;
    std::int32_t vertexCount = 0;
    std::uint32_t frameStamp = 0;
    std::uint8_t allDynamic = 0;
};

} // namespace Fm3
