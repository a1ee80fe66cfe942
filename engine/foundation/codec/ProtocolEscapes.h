#pragma once

namespace Fm3
{

// The escapes of the server batches and of the watchdog lines: five
// characters (line feed, '&', ';', '=', backslash) are written as a
// backslash and their decimal code in two digits ("\10", "\38", "\59",
// "\61", "\92"); every other character stands for itself.

// The escape text of a character code, or null when it is written as it is.
const char* FindProtocolEscape(unsigned int character);

// The character of the two characters after a backslash (both must be
// decimal digits forming one of the five codes), or -1.
int DecodeProtocolEscape(unsigned int tens, unsigned int units);

} // namespace Fm3
