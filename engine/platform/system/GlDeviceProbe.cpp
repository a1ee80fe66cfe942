/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "engine/platform/system/GlDeviceProbe.h"

namespace Fm3
{

GlDeviceProbe::~GlDeviceProbe() = default;

} // namespace Fm3
