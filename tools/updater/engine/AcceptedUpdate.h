#pragma once

#include <cstdint>

namespace Fm3
{

class CommandLine;

// The highest update number this installation has accepted, kept in the
// configuration file as the option "-updatenumber", so that an older version
// file served again (properly signed, but from an older release) is never
// taken for the newest.

// The highest number the options hold (every "-updatenumber" counts, so that
// one written by hand among other options on a line is not overlooked); -1
// when none holds a decimal number.
std::int64_t ReadAcceptedUpdate(CommandLine& options);

// Rewrites the configuration file at path with number as its only
// "-updatenumber" line. False when the file cannot be read or written.
bool RecordAcceptedUpdate(const char* path, std::int64_t number);

} // namespace Fm3
