#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "engine/scene/buffers/IndexBuffer.h"

#include <cstdint>

namespace Fm3
{

// The Direct3D 9 renderer's device twin of an engine index buffer: one
// device index buffer of 32-bit indices, placed by the buffer's type (0
// dynamic, 1 dynamic and written only, 2 and above managed).
class Dx9IndexBuffer : public IndexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Dx9IndexBuffer();
    // Takes over the device reference it is handed and releases it before
    // returning.
    Dx9IndexBuffer(int type, int indexCount, IDirect3DDevice9* device);
    ~Dx9IndexBuffer() override;

    bool IsDeviceBuffer() const override { return true; }
    bool IsDynamic() const override { return type < 2; }
    // Locks the indices first to first + count; a lock while one is open
    // is refused. Lock(0, active count) is what locking all means.
    bool Lock(int firstIndex, int count) override;
    // Written-only buffers (type 1) cannot be read back.
    bool IsReadable() const override { return type != 1; }
    void Unlock() override;
    void* GetPointer(int firstIndex) override;
    int GetStride() override { return 4; }
    bool IsDeviceResource() const override { return true; }

    // Locks the active indices from index 0.
    bool LockAll();
    IDirect3DIndexBuffer9* GetDeviceBuffer() const { return buffer; }
    bool IsLocked() const { return locked != nullptr; }

    int GetMemorySize() const override;

private:
    IDirect3DIndexBuffer9* buffer;
    std::uint8_t* locked;
    int lockedFirst;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Dx9IndexBuffer)
