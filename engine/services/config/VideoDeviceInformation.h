#pragma once

#include <string>

namespace Fm3
{

class SystemConfig;

// The graphics presets of a machine's first start: recognises the primary
// display device's chip from the chip table and sets "renderer",
// "resolution", "colordepth" and "viewdist" to its class of settings (the
// medium class for an unknown chip or when there is no display device), and
// "texturequality" from the video memory. Always true.
bool GetVideoDeviceInformation(SystemConfig* config);

// The graphics device's memory in MB, or -1 when it is not known: the
// OpenGL driver's answer (QueryDriverVideoMemory), else the kernel's figure
// of the primary display device. Logs which of them answered.
int GetVideoMemory();

// Asks the driver for the video memory: the size in MB and the source that
// answered, false when none did.
using DriverVideoMemoryQuery = bool (*)(int& megabytes, std::string& source);
// Puts a query of its own in the driver's place (tests); null restores the
// driver's.
void SetDriverVideoMemoryQuery(DriverVideoMemoryQuery query);

} // namespace Fm3
