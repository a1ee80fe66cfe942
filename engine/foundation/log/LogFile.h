#pragma once

#include <string>

namespace Fm3
{

// Opens the UTF-16 log file at path, rotating it first, and installs a
// LogFileWriter on it. The file keeps the two most recent earlier runs (a
// run starts at a line holding "Starting System"); older runs are appended
// to "YYYYMMDD.log" (today's UTC date) beside it (see LogRotation).
//
// Every program that writes the file holds a lock on it while it runs. A
// start that finds the file held by another running writer does not rotate
// it: it appends to it, as every writer does, so the lines of both stay
// whole and in the file; while the other start still rotates, it waits for
// the new file, however long that takes. The first line of a start begins
// a line of its own, also after a line that a full disk cut short. A rotation that fails (the archive or the new log
// cannot be written) keeps every run in the log, which is then appended to,
// and its reason is the first line written. A log path that is not a
// regular file (a device, a pipe) is written to but never read or rotated.
//
// False when the log cannot be opened for writing at all (a missing or
// read-only folder, a folder of that name, a file without write
// permission); then no writer is installed, log calls write nothing, and
// problem, when given, holds the reason ("Permission denied").
bool OpenLogFile(const char* path, std::string* problem = nullptr);
// Deletes the installed writer, closing the file.
void CloseLogFile();

} // namespace Fm3
