#pragma once

namespace Fm3
{

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of a standard stream
// (and receives what is meant for the terminal or the parent). Call it
// before anything opens a file. False when one of them could not be filled.
bool OpenStandardStreams();

} // namespace Fm3
