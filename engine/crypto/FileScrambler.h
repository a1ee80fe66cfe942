#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// Scrambles or unscrambles length bytes in place (the operation is its own
// inverse) with a keystream from the engine's random generator, seeded with a
// hash of the path: the path lower-cased (A-Z only) with '\' read as '/', so
// "Gui\Fonts\A.PNG" and "gui/fonts/a.png" share a key. Installed data files
// are stored this way, each under its own relative path. Not encryption.
void ScrambleData(const String& path, void* buffer, int length);

} // namespace Fm3
