#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <vector>

namespace Fm3
{

// The bytes D3DX hands out: assembled shader code or an error text (with
// its terminating zero).
class D3dxBuffer final : public ID3DXBuffer
{
public:
    D3dxBuffer(const void* data, DWORD size);

    void* GetBufferPointer() override;
    DWORD GetBufferSize() override;

private:
    std::vector<unsigned char> bytes;
};

} // namespace Fm3
