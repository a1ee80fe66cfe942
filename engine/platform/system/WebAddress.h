#pragma once

#include <string>

namespace Fm3
{

// Opening an address with the desktop's handler, for the game's system and
// for the updater, which has no system object.

// An address the desktop's opener may be given: http or https (the scheme
// in any case) with a host after it.
bool IsWebAddress(const std::string& address);

// Hands an http or https address, as one argument, to the desktop's opener
// (xdg-open, its standard streams on /dev/null); refuses any other text, so
// that a text from a server or a file can never open a local file or start
// a program. Logs "open url: " and the address, and why it was refused or
// could not start; an opener that is missing or cannot start is also told
// in one line on standard error, with the address to open by hand. True
// when the opener was started.
bool OpenWebAddress(const std::string& address);

// What starts the opener for an address that passed the check; true when it
// started.
using WebAddressStarter = bool (*)(const std::string& address);
// Tests put their own starter in place of xdg-open; null returns to it.
void SetWebAddressStarter(WebAddressStarter starter);

} // namespace Fm3
