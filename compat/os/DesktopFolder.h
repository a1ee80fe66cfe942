#pragma once

#include <string>

namespace Fm3
{

// The user's desktop folder as the XDG user directories name it
// (XDG_DESKTOP_DIR in "user-dirs.dirs" under $XDG_CONFIG_HOME, else under
// ~/.config), "$HOME/Desktop" when none is set. No trailing '/'; empty when
// there is no home folder to start from.
std::string FindDesktopFolder();

} // namespace Fm3
