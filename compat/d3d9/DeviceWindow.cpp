/*
 * Supplies the out-of-line default destructor of the abstract window class.
 */
#include "compat/d3d9/DeviceWindow.h"

namespace Fm3
{

DeviceWindow::~DeviceWindow() = default;

} // namespace Fm3
