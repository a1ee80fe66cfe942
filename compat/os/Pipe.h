#pragma once

namespace Fm3
{

// Anonymous pipes as plain descriptors. Every end is created close-on-exec,
// so a child process only gets the ends that are put on its standard handles.
// None of these raise SIGPIPE: writing to a pipe whose reader is gone fails.

constexpr int InvalidPipe = -1;

// Creates a pipe; both ends are close-on-exec. False (ends invalid) on failure.
bool CreatePipe(int& readEnd, int& writeEnd);

// How many bytes can be read at once without waiting. Fails when the
// descriptor is not a pipe, or when the writer has closed its end and nothing
// is left to read (the pipe is broken).
bool PeekPipe(int readEnd, int& available);

// Reads up to count bytes; the count read, or -1 on failure. Only call with a
// count that PeekPipe reported, so that it does not wait.
int ReadPipe(int readEnd, char* buffer, int count);

// Writes all count bytes. Waits at most timeoutMilliseconds (negative: no
// limit) for room in the pipe; false when the time runs out, the reader has
// gone or the write fails.
bool WritePipe(int writeEnd, const char* data, int count, int timeoutMilliseconds);

// Closes the end (when valid) and marks it invalid.
void ClosePipe(int& end);

} // namespace Fm3
