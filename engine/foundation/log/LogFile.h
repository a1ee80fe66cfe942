#pragma once

namespace Fm3
{

// Rotates the UTF-16 log file at path and installs a LogFileWriter on it.
// The file keeps the two most recent earlier runs (a run starts at a line
// holding "Starting System"); older runs are appended to "YYYYMMDD.log"
// (today's UTC date) beside it. False when the log or the archive cannot be
// opened; then no writer is installed and log calls write nothing.
bool OpenLogFile(const char* path);
// Deletes the installed writer, closing the file.
void CloseLogFile();

} // namespace Fm3
