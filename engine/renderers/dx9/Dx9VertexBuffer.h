#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "engine/scene/buffers/VertexBuffer.h"

#include <cstdint>

namespace Fm3
{

// The Direct3D 9 renderer's device twin of an engine vertex buffer: the
// declaration's elements laid out in device vertex buffers ("streams") as
// the device's stream count allows, and the device declaration made from
// them. Its data lives in the device, so a lost device takes it away.
class Dx9VertexBuffer : public VertexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int MaxStreams = 16;
    // Elements beyond this many are left out of the device declaration.
    static constexpr int MaxElements = 64;

    Dx9VertexBuffer();
    // Lays out the streams and makes the device objects. Takes over the
    // device reference it is handed and releases it before returning.
    Dx9VertexBuffer(VertexDeclaration* declaration, int vertexCount, IDirect3DDevice9* device);
    ~Dx9VertexBuffer() override;

    // Dynamic while any stream is of update class 0.
    bool IsDynamic() const override;
    bool IsDeviceBuffer() const override { return true; }
    // Locks the element's stream when no lock of it is open: the whole
    // buffer, or the bytes of the vertices first to first + count. Nested
    // locks are counted; false for an element without a stream or when the
    // device refuses.
    bool LockRange(int usage, int usageIndex, int firstVertex, int vertexCount) override;
    bool Lock(int usage, int usageIndex) override;
    // Unlocks the stream with its last open lock; an unlocked stream is left
    // alone.
    void Unlock(int usage, int usageIndex) override;
    void* GetElementPointer(int usage, int usageIndex, int firstVertex) override;
    int GetStride(int usage, int usageIndex) override;
    bool IsDeviceResource() const override { return true; }

    IDirect3DVertexDeclaration9* GetDeviceDeclaration() const { return deviceDeclaration; }
    int GetStreamCount() const { return streamCount; }
    IDirect3DVertexBuffer9* GetStreamBuffer(int stream) const;
    int GetStreamStride(int stream) const;
    int GetStreamClass(int stream) const;
    int GetLockCount(int usage, int usageIndex) const;
    // Of element i of the declaration: its stream (-1 none) and byte offset.
    int GetElementStream(int element) const;
    int GetElementOffset(int element) const;

    int GetMemorySize() const override;

private:
    struct Stream
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        int stride = 0;
        int updateClass = 0;
        int locks = 0;
        std::uint8_t* locked = nullptr;
        // The first vertex of the locked range.
        int lockedFirst = 0;
    };

    void Clear();
    void Build(IDirect3DDevice9* device);
    // The element's stream, or null when it has none.
    Stream* StreamOf(int usage, int usageIndex, int* element = nullptr);
    const Stream* StreamOf(int usage, int usageIndex) const;

    D3DVERTEXELEMENT9 deviceElements[MaxElements + 1];
    int deviceElementCount;
    IDirect3DVertexDeclaration9* deviceDeclaration;
    Stream streams[MaxStreams];
    int streamCount;
    // Per element of the declaration: its stream and its offset in it.
    int elementStream[MaxElements];
    int elementOffset[MaxElements];
    // (usage, usage index) -> element, -1 when none.
    std::int8_t elementOf[VertexDeclaration::UsageLimit][VertexDeclaration::UsageLimit];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Dx9VertexBuffer)
