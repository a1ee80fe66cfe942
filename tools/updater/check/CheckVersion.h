#pragma once

// The updater's shared library: the version check for a host program,
// without the updater's window. Both functions have C linkage; the version
// hash comes back in a std::string of the host's (the library and its host
// must share the C++ library).

#include <string>

extern "C"
{

// Runs the updater's headless version check with commandLine (its first
// token the updater's path, then the options: those of "check", else the
// updater's configuration file is read) and blocks until it ends. True only
// when the installation is up to date; versionHash then holds the version
// hash, otherwise it is emptied. Never shows a message box; writes its steps
// to "updater.log" in the current folder.
bool CheckVersion(std::string& versionHash, const char* commandLine);

// Logs "cancel" and makes a running CheckVersion stop at its next step. May
// be called from any thread.
void CancelCheckVersion();
}
