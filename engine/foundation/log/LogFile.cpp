#include "engine/foundation/log/LogFile.h"

#include "compat/os/Clock.h"
#include "compat/os/FileLock.h"
#include "compat/os/ThreadGroup.h"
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
// How long an appending start waits for another start's rotation to end.
constexpr int ShareAttempts = 300;
constexpr int ShareWaitMilliseconds = 10;

// The archive lies beside the log: its directory and "YYYYMMDD.log" with
// today's UTC date.
std::string ArchivePath(const std::string& logPath)
{
    const UtcTime today = ReadUtcTime();
    char name[64];
    std::snprintf(name, sizeof name, "%04i%02i%02i.log", today.year, today.month, today.day);
    const std::size_t slash = logPath.find_last_of('/');
    return slash == std::string::npos ? std::string(name) : logPath.substr(0, slash + 1) + name;
}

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

// Waits for a shared lock while another start rotates; gives up waiting
// after a while and goes on without it.
void ShareLock(int file)
{
    for (int i = 0; i < ShareAttempts; ++i)
    {
        if (LockFile(file, false) != FileLockResult::Busy)
            return;
        ThreadGroup::Sleep(ShareWaitMilliseconds);
    }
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
            LogWriter::Install(new LogFileWriter(file));
            return true;
        }
        const int flags = fcntl(file, F_GETFL);
        if (flags >= 0)
            fcntl(file, F_SETFL, flags & ~O_NONBLOCK);

        const FileLockResult lock = LockFile(file, true);
        if (lock == FileLockResult::Busy)
        {
            // Another program writes this log now: append beside it.
            ShareLock(file);
            if (!IsCurrent(file, path))
            {
                close(file);
                continue;
            }
            AppendFromNowOn(file);
            WriteMarkIfEmpty(file);
            LogWriter::Install(new LogFileWriter(file));
            return true;
        }
        if (!IsCurrent(file, path))
        {
            close(file);
            continue;
        }

        LogRotation rotation(file, path, ArchivePath(path));
        file = rotation.Run();
        // Others may append from now on; no start rotates it while it is held.
        LockFile(file, false);
        AppendFromNowOn(file);
        WriteMarkIfEmpty(file);
        LogWriter::Install(new LogFileWriter(file));
        if (!rotation.GetProblem().empty())
            Log::Error("%s; every run stays in %s", rotation.GetProblem().c_str(), path);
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
