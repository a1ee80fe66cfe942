#pragma once

namespace Fm3
{

// The size of one window pixel in GUI units and the snapping of GUI positions
// to whole pixels, read from the running system's window at every call. With
// no running system (or an empty window) the pixel size is 0 and positions
// are kept as they are.
float GuiPixelWidth();
float GuiPixelHeight();
// trunc(x * width) / width, truncated toward zero.
float GuiSnapX(float x);
float GuiSnapY(float y);
// Width / height of the running window; 1 without a window or while it has
// no area.
float ScreenAspectRatio();

} // namespace Fm3
