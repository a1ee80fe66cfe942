/*
 * Keeps a log of calls as text lines and answers questions about it. Add appends at the end, so
 * the order of the lines is the order of the calls, and Count and Find match a line by its
 * beginning. DefaultCaps supplies the starting value of the caps member, which can be changed
 * afterwards.
 */
#include "compat/d3d9/D3dRecording.h"

#include <cstdarg>
#include <cstdio>

namespace Fm3
{

void D3dRecording::Add(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // A longer line is cut to 511 characters and the terminating zero.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    calls.emplace_back(line);
}

int D3dRecording::Count(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& call : calls)
    {
        if (call.compare(0, prefix.size(), prefix) == 0)
            ++count;
    }
    return count;
}

int D3dRecording::Find(const std::string& prefix, int from) const
{
    // A negative start counts as 0; cast directly it would become a huge index and nothing would
    // be found.
    for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < calls.size(); ++i)
    {
        if (calls[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

D3DCAPS9 D3dRecording::DefaultCaps()
{
    // Fields not set below stay zero.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                       D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                       D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3dVertexShaderVersion(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3dPixelShaderVersion(2, 0);
    caps.VS20Caps.NumTemps = 12;
    caps.MaxVShaderInstructionsExecuted = 65535;
    caps.MaxPShaderInstructionsExecuted = 512;
    return caps;
}

} // namespace Fm3
