#pragma once

namespace Fm3
{

// The mode "hash": the SHA-256 of the file as 64 lower-case hex digits
// ("0" when it cannot be read), printed with a line end to the standard
// output and written without one to "updater.hash"; when that file cannot
// be written, the error goes into the updater's error text.
void WriteFileHash(const char* path);

} // namespace Fm3
