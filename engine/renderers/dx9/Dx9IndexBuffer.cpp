/*
 * Wraps one Direct3D index buffer behind the engine's lock, pointer and unlock calls. The
 * constructor creates it, Lock maps a range and remembers where that range starts, GetPointer
 * turns absolute indices into addresses inside it, and Unlock ends the mapping. If creation
 * failed, the object still exists but each Lock returns false.
 */
#include "engine/renderers/dx9/Dx9IndexBuffer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Dx9IndexBuffer, "Fm3.Dx9IndexBuffer", IndexBuffer)
FM3_IMPLEMENT_FACTORY(Dx9IndexBuffer)

Dx9IndexBuffer::Dx9IndexBuffer() : buffer(nullptr), locked(nullptr), lockedFirst(0)
{
}

Dx9IndexBuffer::Dx9IndexBuffer(int type, int indexCount, IDirect3DDevice9* device)
    : IndexBuffer(type, indexCount), buffer(nullptr), locked(nullptr), lockedFirst(0)
{
    if (!device)
        return;
    // Type 2 and above keep these values: Direct3D backs managed buffers with system memory, so
    // they survive a device reset, unlike those in the default pool.
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    if (type == 0)
    {
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
    }
    else if (type == 1)
    {
        usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
        pool = D3DPOOL_DEFAULT;
    }
    const auto length = static_cast<UINT>(this->indexCount) * 4u;
    if (device->CreateIndexBuffer(length, usage, D3DFMT_INDEX32, pool, &buffer, nullptr) < 0)
        buffer = nullptr;
    // Gives back the caller's reference whether or not the creation succeeded; a null device has
    // returned before.
    device->Release();
}

Dx9IndexBuffer::~Dx9IndexBuffer()
{
    if (!buffer)
        return;
    if (locked)
        buffer->Unlock();
    buffer->Release();
}

bool Dx9IndexBuffer::Lock(int firstIndex, int count)
{
    // The range is checked against the full indexCount, not the active count.
    if (!buffer || locked || firstIndex < 0 || count <= 0 || firstIndex + count > indexCount)
        return false;
    void* data = nullptr;
    // Flag 0 asks for no discard, so the indices outside the range that is written keep their
    // values.
    if (buffer->Lock(static_cast<UINT>(firstIndex) * 4u, static_cast<UINT>(count) * 4u, &data, 0) < 0 || !data)
        return false;
    locked = static_cast<std::uint8_t*>(data);
    lockedFirst = firstIndex;
    return true;
}

bool Dx9IndexBuffer::LockAll()
{
    return Lock(0, activeCount);
}

void Dx9IndexBuffer::Unlock()
{
    if (!locked)
        return;
    buffer->Unlock();
    locked = nullptr;
    lockedFirst = 0;
}

void* Dx9IndexBuffer::GetPointer(int firstIndex)
{
    if (!locked || firstIndex < lockedFirst)
        return nullptr;
    // After Lock(10, 5), index 12 lies (12 - 10) * 4 = 8 bytes into the mapped range.
    return locked + static_cast<std::ptrdiff_t>(firstIndex - lockedFirst) * 4;
}

int Dx9IndexBuffer::GetMemorySize() const
{
    return IndexBuffer::GetMemorySize() + static_cast<int>(sizeof(Dx9IndexBuffer) - sizeof(IndexBuffer));
}

} // namespace Fm3
