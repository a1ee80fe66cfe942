#include "tools/updater/version/RsaDecrypt.h"

namespace Fm3
{
} // namespace Fm3
