/*
 * Copies a vertex element list of unknown length by first searching for its end marker; a null or
 * unterminated list leaves the copy empty.
 */
#include "compat/d3d9/MemoryDeclaration.h"

namespace Fm3
{

int MemoryDeclaration::CountElements(const D3DVERTEXELEMENT9* elements)
{
    if (!elements)
        return -1;
    for (int i = 0; i <= 64; ++i)
    {
        if (elements[i].Stream == 0xFF && elements[i].Type == D3DDECLTYPE_UNUSED)
            return i;
    }
    return -1;
}

MemoryDeclaration::MemoryDeclaration(const D3DVERTEXELEMENT9* source)
{
    const int count = CountElements(source);
    if (count >= 0)
        elements.assign(source, source + count + 1);
}

HRESULT MemoryDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count)
{
    if (!count)
        return D3DERR_INVALIDCALL;
    *count = static_cast<UINT>(elements.size());
    // The count is written first, so a caller can pass null here to learn how much room to
    // provide.
    if (out)
    {
        for (std::size_t i = 0; i < elements.size(); ++i)
            out[i] = elements[i];
    }
    return D3D_OK;
}

} // namespace Fm3
