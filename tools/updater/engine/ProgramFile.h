#pragma once

#include <cstddef>
#include <string>

namespace Fm3
{

// Writes a program file: the bytes go to a new file beside path, which gets
// the execute bits and then replaces path, so that nobody ever sees (or
// starts) a half-written program. False with errno set when any step failed;
// nothing is left behind then.
bool WriteProgramFile(const std::string& path, const char* data, std::size_t size);

} // namespace Fm3
