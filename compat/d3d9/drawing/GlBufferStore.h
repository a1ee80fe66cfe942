#pragma once

#include "compat/d3d9/D3d9Types.h"

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace Fm3
{

// The bytes of a vertex or index buffer of the drawing device. Every buffer
// keeps them in memory. One without D3DUSAGE_DYNAMIC gets an OpenGL buffer
// object once it is drawn a second time with the same contents (a buffer
// made for one draw only stays in memory, where it is cheaper); from then
// on the locked bytes go into the object at the last unlock, and draws read
// from there. Dynamic buffers are always drawn from memory, which is faster
// for data written anew each frame. Locks nest; a lock with D3DLOCK_DISCARD
// gives up what the buffer object held. The context must be current
// whenever a buffer object is made, filled or deleted.
class GlBufferStore
{
public:
    GlBufferStore(UINT length, DWORD usage, D3DPOOL pool, GLenum target);
    ~GlBufferStore();

    GlBufferStore(const GlBufferStore&) = delete;
    GlBufferStore& operator=(const GlBufferStore&) = delete;

    // size 0 with offset 0: the whole buffer; a range beyond the end is
    // refused.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    // The bytes locked since the first lock reach the buffer object when the
    // last lock is taken back; one unlock too many fails.
    HRESULT Unlock();

    const std::uint8_t* GetBytes() const { return bytes.data(); }
    UINT GetLength() const { return static_cast<UINT>(bytes.size()); }
    DWORD GetUsage() const { return usage; }
    D3DPOOL GetPool() const { return pool; }
    // 0: drawn from memory.
    GLuint GetName() const { return name; }
    // What a draw reads from: the buffer object, made now when the buffer
    // earns one, or 0 for memory. draw: a number of its own for each draw,
    // which may ask more than once.
    GLuint PrepareForDraw(std::uint64_t draw);
    int GetLockCount() const { return locks; }
    DWORD GetLastLockFlags() const { return lastFlags; }
    // Whether the last unlock sent bytes to the buffer object.
    int GetUploadCount() const { return uploads; }

private:
    std::vector<std::uint8_t> bytes;
    DWORD usage;
    D3DPOOL pool;
    GLenum target;
    GLuint name = 0;
    int locks = 0;
    DWORD lastFlags = 0;
    int uploads = 0;
    // Draws since the contents last changed.
    int drawsSinceWrite = 0;
    std::uint64_t lastDraw = 0;
    // The bytes written under the open locks.
    UINT dirtyBegin = 0;
    UINT dirtyEnd = 0;
};

} // namespace Fm3
