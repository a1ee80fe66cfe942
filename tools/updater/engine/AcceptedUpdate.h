#pragma once

namespace Fm3
{

class CommandLine;

// The highest update number this installation has accepted, kept in the
// configuration file as the option "-updatenumber", so that an older version
// file served again (properly signed, but from an older release) is never
// taken for the newest.

// The number the options hold; -1 when none.
int ReadAcceptedUpdate(CommandLine& options);

// Rewrites the configuration file at path with number as its only
// "-updatenumber" line. False when the file cannot be read or written.
bool RecordAcceptedUpdate(const char* path, int number);

} // namespace Fm3
