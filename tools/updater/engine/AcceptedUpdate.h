#pragma once

#include <cstdint>
#include <string>

namespace Fm3
{

class CommandLine;

// The highest update number this installation has accepted, kept in the
// configuration file per version path as the option "-acceptedupdate
// <version path>=<number>", so that an older version file served again
// (properly signed, but from an older release) is never taken for the
// newest, and a file of another branch, edition or module never sets the
// number of this one. Files written before the numbers were kept per path
// hold a single "-updatenumber <number>": it stays, and holds for every
// path, also beside an entry of the path's own (the higher counts).

// The highest number the options hold for versionPath (every entry counts,
// so that one written by hand among other options on a line is not
// overlooked) and every old "-updatenumber"; -1 when none holds a decimal
// number.
std::int64_t ReadAcceptedUpdate(CommandLine& options, const std::string& versionPath);

// Rewrites the configuration file at path with number as the only entry of
// versionPath; the entries of other paths and an old "-updatenumber" stay.
// False when the file cannot be read or written, or versionPath holds a
// blank, '"' or '='.
bool RecordAcceptedUpdate(const char* path, const std::string& versionPath, std::int64_t number);

} // namespace Fm3
