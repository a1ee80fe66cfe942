/*
 * Holds a buffer's bytes in memory and decides when draws read them from an OpenGL buffer object
 * instead. PrepareForDraw counts the draws since the last writing lock and makes the object at the
 * second one. Lock gathers the range that may change, and Unlock sends it to an existing object
 * once the last lock closes.
 */
#include "compat/d3d9/drawing/GlBufferStore.h"

#include "compat/d3d9/drawing/GlBufferProcs.h"

namespace Fm3
{

GlBufferStore::GlBufferStore(UINT length, DWORD usage, D3DPOOL pool, GLenum target)
    : bytes(length), usage(usage), pool(pool), target(target)
{
}

GLuint GlBufferStore::PrepareForDraw(std::uint64_t draw)
{
    if (name != 0 || (usage & D3DUSAGE_DYNAMIC) || bytes.empty() || locks > 0)
        return name;
    // A draw that asks twice counts once. Draw numbers must start above 0, because lastDraw begins
    // at 0 and a first draw numbered 0 would not count.
    if (draw != lastDraw)
    {
        lastDraw = draw;
        ++drawsSinceWrite;
    }
    if (drawsSinceWrite < 2)
        return 0;
    const GlBufferProcs& procs = GlBufferProcs::Current();
    if (!procs.HasBufferObjects())
        return 0;
    procs.genBuffers(1, &name);
    procs.bindBuffer(target, name);
    procs.bufferData(target, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    procs.bindBuffer(target, 0);
    ++uploads;
    return name;
}

GlBufferStore::~GlBufferStore()
{
    if (name != 0)
        GlBufferProcs::Current().deleteBuffers(1, &name);
}

HRESULT GlBufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    if (offset == 0 && size == 0)
        size = static_cast<UINT>(bytes.size());
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass the check.
    if (static_cast<std::uint64_t>(offset) + size > bytes.size())
        return D3DERR_INVALIDCALL;
    if (locks == 0)
    {
        dirtyBegin = offset;
        dirtyEnd = offset + size;
    }
    else
    {
        // Nested locks widen a single range: bytes 0 to 16 and then 32 to 48 give 0 to 48, the gap
        // included.
        dirtyBegin = offset < dirtyBegin ? offset : dirtyBegin;
        dirtyEnd = offset + size > dirtyEnd ? offset + size : dirtyEnd;
    }
    if ((flags & D3DLOCK_DISCARD) && name != 0)
    {
        // The old contents are given up: the whole buffer goes anew.
        const GlBufferProcs& procs = GlBufferProcs::Current();
        procs.bindBuffer(target, name);
        procs.bufferData(target, static_cast<GLsizeiptr>(bytes.size()), nullptr, GL_STATIC_DRAW);
        procs.bindBuffer(target, 0);
        // The new storage has no defined contents, so the unlock has to send all the bytes and not
        // just the locked range.
        dirtyBegin = 0;
        dirtyEnd = static_cast<UINT>(bytes.size());
    }
    ++locks;
    lastFlags = flags;
    if (!(flags & D3DLOCK_READONLY))
        drawsSinceWrite = 0;
    *data = bytes.data() + offset;
    return D3D_OK;
}

HRESULT GlBufferStore::Unlock()
{
    if (locks == 0)
        return D3DERR_INVALIDCALL;
    if (--locks > 0)
        return D3D_OK;
    if (name != 0 && dirtyEnd > dirtyBegin && !(lastFlags & D3DLOCK_READONLY))
    {
        const GlBufferProcs& procs = GlBufferProcs::Current();
        procs.bindBuffer(target, name);
        procs.bufferSubData(target, static_cast<GLintptr>(dirtyBegin), static_cast<GLsizeiptr>(dirtyEnd - dirtyBegin),
                            bytes.data() + dirtyBegin);
        procs.bindBuffer(target, 0);
        ++uploads;
    }
    dirtyBegin = dirtyEnd = 0;
    return D3D_OK;
}

} // namespace Fm3
