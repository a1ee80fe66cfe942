#pragma once

#include <string>

namespace Fm3
{

// The user's desktop folder as the XDG user directories name it
// (XDG_DESKTOP_DIR in "user-dirs.dirs" under $XDG_CONFIG_HOME, else under
// ~/.config), "$HOME/Desktop" when none is set. No trailing '/'; empty when
// there is no home folder to start from.
std::string FindDesktopFolder();

// The folder where files for the user go: the desktop folder, created (with
// the folders above it) when missing; the home folder when it cannot be
// made or is not a folder; empty without a home folder. No trailing '/'.
std::string MakeDesktopFolder();

} // namespace Fm3
