#include "tools/updater/version/VersionChain.h"

namespace Fm3
{
} // namespace Fm3
