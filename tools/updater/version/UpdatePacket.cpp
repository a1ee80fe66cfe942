#include "tools/updater/version/UpdatePacket.h"

namespace Fm3
{
} // namespace Fm3
