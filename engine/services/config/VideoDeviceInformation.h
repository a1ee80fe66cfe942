#pragma once

namespace Fm3
{

class SystemConfig;

// The graphics presets of a machine's first start: recognises the primary
// display device's chip from the chip table and sets "renderer",
// "resolution", "colordepth" and "viewdist" to its class of settings (the
// medium class for an unknown chip or when there is no display device), and
// "texturequality" from the video memory. Always true.
bool GetVideoDeviceInformation(SystemConfig* config);

// The primary display device's memory in MB, or -1 when it is not known.
int GetVideoMemory();

} // namespace Fm3
