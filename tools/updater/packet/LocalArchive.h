#pragma once

#include <string>

namespace Fm3
{

// The mode "install": applies the archive at path (descrambled with path,
// exactly as written on the command line, as key, so that only the bare
// file name of an archive in the current folder opens) to the install
// folder (the current folder when empty), every file of it. Failures go into
// the updater's error text, ending with "\nArchive: " and the path.
bool InstallLocalArchive(const std::string& path, const std::string& folder = std::string());

} // namespace Fm3
