#pragma once

#include <string>

namespace Fm3
{

// The video memory of the graphics device as the OpenGL driver tells it,
// asked in this order: the renderer query of the display server's GLX
// (GLX_MESA_query_renderer, on the display DISPLAY names), then in a
// headless context of the driver the dedicated memory of
// GL_NVX_gpu_memory_info and the free texture memory of GL_ATI_meminfo.
// False when no driver answers; else the size in MB and the source that
// answered (the extension's name).
bool QueryDriverVideoMemory(int& megabytes, std::string& source);

} // namespace Fm3
