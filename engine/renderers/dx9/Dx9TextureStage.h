#pragma once

#include "compat/d3d9/D3d9Types.h"

namespace Fm3
{

// One channel (colour or alpha) of a texture stage: how many arguments the
// operation reads, the operation, and arguments 0 to 2. A record nothing
// filled has no arguments, SELECTARG1 and all arguments 0.
struct Dx9StageRecord
{
    int count = 0;
    DWORD operation = D3DTOP_SELECTARG1;
    DWORD argument[3] = {0, 0, 0};

    // SELECTARG1 of the current colour: the previous stage goes through.
    static Dx9StageRecord PassThrough();
    // The record of one channel of the combine settings; false for a
    // function and scale the stage cannot express (the record stays
    // unfilled).
    static bool FromCombine(int function, int scale, const int sources[3], const int operands[3],
                            Dx9StageRecord& out);
    // Both channels for a texture's apply mode; mode 5 reads the combine
    // settings (indexed as Texture::Combine). A channel the combine cannot
    // express passes the previous stage through while the other one can.
    static void FromApplyMode(int applyMode, const int* combine, Dx9StageRecord& colour, Dx9StageRecord& alpha);
};

} // namespace Fm3
