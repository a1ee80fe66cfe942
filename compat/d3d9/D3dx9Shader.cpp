/*
 * Wraps the shader assembler in the D3DX call, turning its code or its message into buffers for
 * the caller.
 */
#include "compat/d3d9/D3dx9Shader.h"

#include "compat/d3d9/D3dxBuffer.h"
#include "compat/d3d9/ShaderAssembler.h"

#include <cstring>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// Passes the buffer on, or releases it when the caller gave no place for it, so that it does not
// leak.
void HandOut(ID3DXBuffer** out, ID3DXBuffer* buffer)
{
    if (out)
        *out = buffer;
    else if (buffer)
        buffer->Release();
}

} // namespace

HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD, ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    // Both results are cleared before the arguments are checked, so a failed call leaves no stale
    // pointers.
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    if (!text || !shader)
        return D3DERR_INVALIDCALL;
    std::string message;
    std::vector<DWORD> code;
    // A macro list whose first name is null is empty and therefore accepted.
    if ((defines && defines->Name) || include)
        message = "macros and include files are not supported\n";
    else if (ShaderAssembler::Assemble(std::string(text, strnlen(text, length)), code, message))
    {
        *shader = new D3dxBuffer(code.data(), static_cast<DWORD>(code.size() * sizeof(DWORD)));
        return D3D_OK;
    }
    // The extra byte carries the terminating zero, so the buffer reads as a C string.
    HandOut(errors, new D3dxBuffer(message.c_str(), static_cast<DWORD>(message.size() + 1)));
    return D3DXERR_INVALIDDATA;
}

} // namespace Fm3
