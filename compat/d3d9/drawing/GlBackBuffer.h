#pragma once

#include "compat/d3d9/MemorySurface.h"
#include "compat/d3d9/drawing/GlDrawingProcs.h"

namespace Fm3
{

// The back buffer of the drawing device: a lock reads the OpenGL colour
// buffer into the memory copy (the top row first, in the surface's format),
// and an unlock of a lock that was not read-only draws the copy back.
class GlBackBuffer final : public MemorySurface
{
public:
    GlBackBuffer(UINT width, UINT height, D3DFORMAT format, const GlDrawingProcs& procs);

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // The colour buffer's width x height pixels from the bottom-left corner
    // into rows of the format (the top row first).
    static void Read(int width, int height, D3DFORMAT format, std::uint8_t* bytes, int pitch);

private:
    void Write();

    const GlDrawingProcs& procs;
    bool writeBack = false;
};

} // namespace Fm3
