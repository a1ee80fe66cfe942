#pragma once

#include <string>

namespace Fm3
{

// The largest log, and archive, a rotation reads: far above the two runs of
// the game a log keeps.
constexpr long long MaxRotatedBytes = 32LL << 20;

// The start-up rotation of a UTF-16 log file: of the runs in the file (a run
// starts at a line holding "Starting System") the last two stay, and the
// older ones are appended to the archive. Lines before the first run belong
// to the first run (a file without any run keeps them all); byte-order
// marks at the start of a line are removed, and the file begins with its
// own mark again.
//
// Nothing is rewritten in place. The archive and the log are each written
// whole to a new file beside them ("<name>.tmp") and flushed to the disk.
// Then a record "<log>.rotation" (a symbolic link whose text names the new
// log's file and the archive) is made, the new log renamed over the old
// one, the new archive over the old one, and the record removed. The next
// rotation first finishes one that was cut off: when the log is the one
// the record names, the archive follows it; otherwise the new archive is
// dropped. So a process killed at any point leaves every run once, in the
// log or in the archive, each file complete. When the archive or the new
// log cannot be written (a full disk, a read-only folder, an archive that
// is a folder), nothing changes and every run stays in the log.
//
// Reads only what the file held when the rotation began, in pieces of at
// most 1023 UTF-16 units; memory stays small however long the file is. The
// work stays bounded whatever the files hold: a log of more than
// MaxRotatedBytes is not read but renamed whole to a new archive of its own
// ("<archive stem>-<n>.log", n one above the highest there, from 1) and a
// new log begins; an archive of more than that is not copied, the old runs
// go to the highest such archive while it is no larger than that, else to
// a new one. A request to end the program (SIGTERM, SIGINT) stops a
// rotation under way, which then keeps every run in the log.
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

    // The points of a rotation where a test may stop or kill the process.
    enum class Step
    {
        NewFilesWritten, // both new files complete, the record made, nothing renamed
        LogReplaced,     // the new log in place, the new archive not yet
        ArchiveReplaced, // both in place, the record not yet removed
        LogMovedAside,   // a log too large to read renamed aside, the new one not yet in its place
    };
    using StepHook = void (*)(Step);
    // Called at each step of every later rotation (null: none).
    static void SetStepHook(StepHook hook);

private:
    bool FinishCutOffRotation();
    int CountRuns(long long size);
    bool WriteNewFiles(long long size, int keepFrom, int archiveTemp, int logTemp);
    int OpenTemporary(const std::string& path, unsigned mode);
    bool CopyArchive(int archiveTemp);
    // The archive of its own beside the day's: a new name, or with
    // mayHoldMore the newest one while it is small enough to be copied.
    // Empty when the folder cannot be read.
    std::string ArchiveBeside(bool mayHoldMore) const;
    int MoveWhole(long long size, const std::string& target, unsigned mode);
    void Fail(const std::string& what, const std::string& path, int error);

    int log;
    std::string logPath;
    std::string archivePath;
    std::string recordPath;
    std::string problem;
};

} // namespace Fm3
