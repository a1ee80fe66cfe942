#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <vector>

namespace Fm3
{

// A vertex declaration: a copy of its elements up to and with the end
// marker.
class MemoryDeclaration final : public IDirect3DVertexDeclaration9
{
public:
    explicit MemoryDeclaration(const D3DVERTEXELEMENT9* elements);

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return elements; }

    // Elements before the end marker, or -1 when none comes within 65
    // elements.
    static int CountElements(const D3DVERTEXELEMENT9* elements);

private:
    std::vector<D3DVERTEXELEMENT9> elements;
};

} // namespace Fm3
