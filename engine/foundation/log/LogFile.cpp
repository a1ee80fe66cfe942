#include "engine/foundation/log/LogFile.h"

#include "compat/os/Clock.h"
#include "compat/os/FileLock.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogFileWriter.h"
#include "engine/foundation/log/LogRotation.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// How often a start tries again when the log was replaced by another
// start's rotation between opening and locking it.
constexpr int OpenAttempts = 50;

// Whether the open file is still the one the path names (a rotation may have
// renamed a new file over it since it was opened).
bool IsCurrent(int file, const char* path)
{
    struct stat opened, named;
    return fstat(file, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Why a path cannot be opened for writing: the system's text, and for a
// link that leads nowhere where it leads.
std::string DescribeOpenFailure(const char* path, int error)
{
    std::string text = std::strerror(error);
    struct stat info;
    char target[PATH_MAX];
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
    {
        const ssize_t length = readlink(path, target, sizeof target - 1);
        if (length > 0)
            text += " (it is a link to " + std::string(target, static_cast<std::size_t>(length)) + ")";
    }
    return text;
}

void WriteMarkIfEmpty(int file)
{
    struct stat info;
    if (fstat(file, &info) == 0 && info.st_size == 0)
    {
        const char mark[2] = {'\xFF', '\xFE'};
        if (write(file, mark, 2) != 2)
            return;
    }
}

// Every later write goes to the end of the file, also when another process
// appends to it.
void AppendFromNowOn(int file)
{
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0)
        fcntl(file, F_SETFL, flags | O_APPEND);
}

// The path as a report names it: absolute.
std::string AbsolutePath(const char* path)
{
    if (path[0] == '/')
        return path;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

// Makes the next line written start a line of its own when the file ends
// inside one (a line cut by a full disk): completes a unit cut in two and
// ends the line.
void EndOnALineOfItsOwn(int file)
{
    struct stat info;
    if (fstat(file, &info) != 0 || info.st_size <= 2)
        return;
    unsigned char last[2] = {0, 0};
    if ((info.st_size & 1) != 0)
    {
        // The lost high byte: 0 leaves an ASCII character as it was.
        if (pread(file, last, 1, info.st_size - 1) != 1)
            return;
        const char high = last[0] == 0 ? ' ' : '\0';
        if (write(file, &high, 1) != 1)
            return;
    }
    else if (pread(file, last, 2, info.st_size - 2) != 2 || (last[0] == '\n' && last[1] == 0))
    {
        return;
    }
    const char lineEnd[4] = {'\r', '\0', '\n', '\0'};
    // Best effort: a disk still full is told by the writer.
    (void)!write(file, lineEnd, sizeof lineEnd);
}

// The archive lies beside the log: its directory and "YYYYMMDD.log" with
// today's UTC date; absolute, so that a rotation cut off and finished by a
// later start finds it from any folder.
std::string ArchivePath(const char* logPath)
{
    const UtcTime today = ReadUtcTime();
    char name[64];
    std::snprintf(name, sizeof name, "%04i%02i%02i.log", today.year, today.month, today.day);
    const std::string path = AbsolutePath(logPath);
    return path.substr(0, path.find_last_of('/') + 1) + name;
}

} // namespace

bool OpenLogFile(const char* path, std::string* problem)
{
    LogWriter::Install(nullptr);
    if (problem)
        problem->clear();
    if (!path || !*path)
    {
        if (problem)
            *problem = "no file name";
        return false;
    }

    for (int attempt = 0; attempt < OpenAttempts; ++attempt)
    {
        // Non-blocking, so that neither opening nor writing a pipe or a
        // device of that name can stop the program.
        int file;
        do
        {
            file = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        } while (file < 0 && errno == EINTR);
        if (file < 0)
        {
            if (problem)
                *problem = DescribeOpenFailure(path, errno);
            return false;
        }
        struct stat info;
        if (fstat(file, &info) != 0)
        {
            if (problem)
                *problem = std::strerror(errno);
            close(file);
            return false;
        }
        if (!S_ISREG(info.st_mode))
        {
            LogWriter::Install(new LogFileWriter(file, AbsolutePath(path)));
            return true;
        }
        const int flags = fcntl(file, F_GETFL);
        if (flags >= 0)
            fcntl(file, F_SETFL, flags & ~O_NONBLOCK);

        const FileLockResult lock = LockFile(file, true);
        if (lock == FileLockResult::Busy)
        {
            // Another program writes this log now: append beside it, once
            // a rotation it may be doing has ended (else these lines would
            // go to the file it replaces).
            WaitForFileLock(file, false);
            if (!IsCurrent(file, path))
            {
                close(file);
                continue;
            }
            AppendFromNowOn(file);
            WriteMarkIfEmpty(file);
            EndOnALineOfItsOwn(file);
            LogWriter::Install(new LogFileWriter(file, AbsolutePath(path)));
            return true;
        }
        if (!IsCurrent(file, path))
        {
            close(file);
            continue;
        }

        LogRotation rotation(file, path, ArchivePath(path));
        const int oldFile = file;
        file = rotation.Run();
        // Others may append from now on; no start rotates it while it is held.
        LockFile(file, false);
        AppendFromNowOn(file);
        WriteMarkIfEmpty(file);
        EndOnALineOfItsOwn(file);
        LogWriter::Install(new LogFileWriter(file, AbsolutePath(path)));
        if (!rotation.GetProblem().empty() && file == oldFile)
            Log::Error("%s; every run stays in %s", rotation.GetProblem().c_str(), path);
        else if (!rotation.GetProblem().empty())
            Log::Error("%s", rotation.GetProblem().c_str());
        return true;
    }
    if (problem)
        *problem = "the file keeps being replaced by other programs";
    return false;
}

void CloseLogFile()
{
    LogWriter::Install(nullptr);
}

} // namespace Fm3
