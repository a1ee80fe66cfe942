#include "tools/updater/version/VersionFile.h"

namespace Fm3
{
} // namespace Fm3
