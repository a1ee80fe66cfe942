#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <vector>

namespace Fm3
{

// A vertex or pixel shader that keeps a copy of its code tokens, up to and
// with the end token 0x0000FFFF.
template <typename Interface>
class MemoryShader final : public Interface
{
public:
    explicit MemoryShader(const DWORD* code)
    {
        if (!code)
            return;
        for (int i = 0; i < 1 << 20; ++i)
        {
            tokens.push_back(code[i]);
            if (code[i] == 0x0000FFFFu)
                break;
        }
    }

    const std::vector<DWORD>& GetTokens() const { return tokens; }

private:
    std::vector<DWORD> tokens;
};

using MemoryVertexShader = MemoryShader<IDirect3DVertexShader9>;
using MemoryPixelShader = MemoryShader<IDirect3DPixelShader9>;

} // namespace Fm3
