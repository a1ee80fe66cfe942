#pragma once

#include <string>

namespace Fm3
{

// The start-up rotation of a UTF-16 log file: of the runs in the file (a run
// starts at a line holding "Starting System") the last two stay, and the
// older ones are appended to the archive. Lines before the first run are
// dropped, byte-order marks at the start of a line removed, and the file
// begins with its own mark again.
//
// Nothing is rewritten in place. The archive and the log are each written
// whole to a new file beside them ("<name>.tmp"), flushed to the disk, and
// then renamed over the old ones, archive first: a process killed at any
// point leaves every run in the log or in the archive (at worst in both),
// each file complete. When the archive or the new log cannot be written
// (a full disk, a read-only folder, an archive that is a folder), nothing
// changes and every run stays in the log.
//
// Reads only what the file held when the rotation began, in pieces of at
// most 1023 UTF-16 units; memory stays small however long the file is.
class LogRotation
{
public:
    // log: the open log file (read and write) at logPath, which the caller
    // has locked against other rotations.
    LogRotation(int log, const std::string& logPath, const std::string& archivePath);

    // Rotates. Returns the descriptor to go on writing to: the new log, now
    // at logPath and locked exclusively (the old descriptor is closed), or
    // the old one when the rotation failed; GetProblem then says why.
    int Run();

    const std::string& GetProblem() const { return problem; }

private:
    int CountRuns(long long size);
    bool WriteNewFiles(long long size, int keepFrom, int archiveTemp, int logTemp);
    int OpenTemporary(const std::string& path, unsigned mode);
    bool CopyArchive(int archiveTemp);
    void Fail(const std::string& what, const std::string& path, int error);

    int log;
    std::string logPath;
    std::string archivePath;
    std::string problem;
};

} // namespace Fm3
