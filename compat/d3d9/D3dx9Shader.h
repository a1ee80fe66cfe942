#pragma once

// D3DX shader assembly of our Direct3D 9 stand-in (ShaderAssembler says
// which texts it takes).

#include "compat/d3d9/D3d9Interfaces.h"

namespace Fm3
{

struct D3DXMACRO
{
    const char* Name;
    const char* Definition;
};

class ID3DXInclude;

// The value D3DX answers for a text it cannot assemble.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

// Assembles length bytes of text (up to a zero byte within them). On
// success *shader receives the code and *errors null; a text that does not
// assemble, or any macro or include handler, answers D3DXERR_INVALIDDATA
// with null code and the error text in *errors (one line per fault). A null
// text or a null shader pointer is D3DERR_INVALIDCALL. Either pointer out
// may be null when the caller does not want it.
HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);

} // namespace Fm3
