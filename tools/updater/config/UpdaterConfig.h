#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The updater's configuration file: option text in the command-line form,
// the whole file scrambled with the file scrambler keyed by the path exactly
// as given (so "Cfg\X.BIN" and "cfg/x.bin" share a key).

// The plain text of the file at path; false when it cannot be read.
bool ReadUpdaterConfig(const char* path, String& text);

// Writes text scrambled to path through a new file in the same folder that
// then replaces the old one, so that a failed write leaves the old file as it
// was. The file may be read by others, not written. True only when every
// byte was written and the file replaced.
bool WriteUpdaterConfig(const char* path, const String& text);

} // namespace Fm3
