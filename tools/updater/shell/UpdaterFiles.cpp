/*
 * Replaces the updater's files as a whole, recognises the names that belong to it and clears
 * leftovers away. Both replace functions fill a file from MakeTemporaryFile, set its mode, sync it
 * and only then rename it over the target, so the target's name leads to either the old content or
 * the complete new one. IsTemporaryFileName knows the pattern of those names; RemoveTemporaryFiles
 * relies on it for cleaning up and IsUpdaterOwnFile for judging paths. The replace functions
 * report through errno, which has to survive the close and unlink calls of their cleanup.
 */
#include "tools/updater/shell/UpdaterFiles.h"

#include "compat/os/TerminationSignals.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Fm3
{

namespace
{

// 180 attempts have 179 pauses of 300 ms between them, so a full wait lasts about 54 seconds.
const int Attempts = 180;
const int PauseMilliseconds = 300;

// Copies up to the end of the source in pieces of at most 64 KiB. A write may take only part of a
// piece, so the inner loop goes on from done. A write of 0 bytes sets no errno, hence the explicit
// EIO.
bool CopyBytes(int from, int to)
{
    char piece[65536];
    for (;;)
    {
        const ssize_t got = read(from, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = write(to, piece + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                if (put == 0)
                    errno = EIO;
                return false;
            }
            done += put;
        }
    }
}

} // namespace

int WaitUntilWritable(const std::string& path)
{
    int error = 0;
    for (int attempt = 0; attempt < Attempts; ++attempt)
    {
        // Without O_CREAT and O_TRUNC the probe neither creates nor empties the file. O_NONBLOCK
        // keeps the open from hanging on a pipe that has no reader.
        const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (file >= 0)
        {
            close(file);
            return 0;
        }
        error = errno;
        if (error == ENOENT)
            return error;
        // SIGTERM or Ctrl-C ends the wait at once.
        if (IsTerminationRequested())
            break;
        if (attempt + 1 < Attempts)
            UpdaterSleep(PauseMilliseconds);
    }
    // The sleep may have changed errno since the last failed open.
    errno = error;
    return error;
}

bool ReplaceWithCopy(const std::string& source, const std::string& target)
{
    const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat status{};
    if (fstat(from, &status) != 0)
    {
        const int error = errno;
        close(from);
        errno = error;
        return false;
    }
    // The copy gets a hidden name in the target's own folder, because rename cannot cross file
    // systems: bin/updater is first written as something like bin/.updater.k3Xz9Q.updating.
    std::string temporary = FolderOf(target) + "." + FileNameOf(target);
    const int to = MakeTemporaryFile(temporary);
    if (to < 0)
    {
        const int error = errno;
        close(from);
        errno = error;
        return false;
    }
    // mkstemps creates the file with mode 0600, so the source's bits must be set explicitly; the
    // mask drops the file type. The sync comes before the rename so that the target's name is not
    // given to data that has yet to reach the disk.
    bool done = CopyBytes(from, to) && fchmod(to, status.st_mode & 07777) == 0 && fsync(to) == 0;
    int error = done ? 0 : errno;
    close(from);
    // Closing can still report a write error. It counts only if nothing failed earlier, so that
    // the first error is the one returned.
    if (close(to) != 0 && done)
    {
        done = false;
        error = errno;
    }
    if (done && rename(temporary.c_str(), target.c_str()) != 0)
    {
        done = false;
        error = errno;
    }
    if (!done)
    {
        unlink(temporary.c_str());
        errno = error;
    }
    return done;
}

bool ReplaceWithBytes(const std::string& target, const char* data, std::size_t size, unsigned mode)
{
    // An empty target would otherwise put a nameless temporary file into the current folder.
    if (target.empty())
    {
        errno = ENOENT;
        return false;
    }
    std::string temporary = target;
    const int file = MakeTemporaryFile(temporary);
    if (file < 0)
        return false;
    bool written = WriteAll(file, data, size);
    written = written && fchmod(file, static_cast<mode_t>(mode)) == 0 && fsync(file) == 0;
    int error = errno;
    // The close stands first in the condition so that it also runs after a failed write.
    written = close(file) == 0 && written;
    if (written && rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    error = errno != 0 ? errno : error;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

int MakeTemporaryFile(std::string& path)
{
    // mkstemps replaces the six X and needs the suffix length to find them. The caller's path
    // changes only on success.
    std::string name = path + ".XXXXXX" + TemporarySuffix;
    const int file = mkstemps(name.data(), static_cast<int>(std::strlen(TemporarySuffix)));
    if (file >= 0)
        path = name;
    return file;
}

bool IsTemporaryFileName(const std::string& name)
{
    const std::size_t suffix = std::strlen(TemporarySuffix);
    // "<name>." and six letters or digits before the suffix.
    if (name.size() < suffix + 8 || name.compare(name.size() - suffix, suffix, TemporarySuffix) != 0)
        return false;
    const std::size_t random = name.size() - suffix - 6;
    if (name[random - 1] != '.')
        return false;
    for (std::size_t i = random; i < random + 6; ++i)
    {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

int RemoveTemporaryFiles(const std::string& folder)
{
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    // Subfolders are collected first and entered after closedir, so the recursion holds only one
    // directory open at a time.
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder.empty() ? name : folder + "/" + name;
        struct stat status{};
        // Links are not followed: only what lies inside the folder counts.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        // A folder with a temporary name goes as a whole and counts as one, however much it holds.
        if (S_ISDIR(status.st_mode) && IsTemporaryFileName(name))
        {
            RemoveTree(path);
            UpdaterLog(("removed " + LogEscaped(path)).c_str());
            ++removed;
        }
        else if (S_ISDIR(status.st_mode))
            folders.push_back(path);
        else if (S_ISREG(status.st_mode) && IsTemporaryFileName(name) && unlink(path.c_str()) == 0)
        {
            UpdaterLog(("removed " + LogEscaped(path)).c_str());
            ++removed;
        }
    }
    closedir(listing);
    for (const std::string& inner : folders)
        removed += RemoveTemporaryFiles(inner);
    return removed;
}

bool IsSavedUpdaterName(const std::string& name)
{
    // With the tail "_updater", 1a2F_updater matches, while x_updater fails on the digit test and
    // a bare _updater on the length test.
    const std::string tail = std::string("_") + UpdaterProgramName;
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = 0; i + tail.size() < name.size(); ++i)
    {
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

bool IsUpdaterOwnFile(const std::string& path)
{
    // The files the updater writes into the install folder, its current
    // folder (the log of "UpdaterLog", the watchdog's of the program start,
    // CommitJournal::FileName, DownloadFileName).
    static const char* const OwnNames[] = {"config.bin", "updater.log", "watchdog.log", "updater.journal",
                                           "updater.download"};
    // Only the first part of the path is compared with the fixed names: updater.log/x is the
    // updater's own, data/config.bin is not on their account.
    const std::size_t slash = path.find('/');
    const std::string top = path.substr(0, slash);
    for (const char* name : OwnNames)
    {
        if (top == name)
            return true;
    }
    // The program is looked for by its name in any case (the shell tells
    // the updater from a new one so).
    if (strcasecmp(top.c_str(), UpdaterProgramName) == 0 || IsSavedUpdaterName(top))
        return true;
    // Temporary names are looked for in each part of the path, so a file inside a temporary folder
    // is recognised too.
    for (std::size_t start = 0;;)
    {
        const std::size_t end = path.find('/', start);
        if (IsTemporaryFileName(
                path.substr(start, end == std::string::npos ? std::string::npos : end - start)))
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The configuration file the run reads, where it lies in the install
    // folder: its plain relative form.
    std::string config(Updater().configFile.GetText() ? Updater().configFile.GetText() : "");
    if (config.empty() || config.front() == '/')
        return false;
    // Empty and "." parts are dropped, so ./cfg//my.bin becomes cfg/my.bin and can be compared
    // with path. A ".." part ends the search with false.
    std::string plain;
    for (std::size_t start = 0;;)
    {
        const std::size_t end = config.find('/', start);
        const std::string part =
            config.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            plain += (plain.empty() ? "" : "/") + part;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Comparing with the '/' included keeps whole parts apart: for my.bin, my.bin/x matches but
    // my.binary does not.
    return !plain.empty() && (path == plain || path.compare(0, plain.size() + 1, plain + "/") == 0);
}

bool RemoveEntry(const std::string& path)
{
    struct stat status{};
    // A path that is already gone counts as success; any other lstat error is a failure.
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode))
        RemoveTree(path);
    else
        unlink(path.c_str());
    // RemoveTree returns nothing and the result of unlink is ignored, so success is judged by
    // looking again.
    return !EntryExists(path);
}

bool EntryExists(const std::string& path)
{
    struct stat status{};
    return lstat(path.c_str(), &status) == 0;
}

bool IsRealFolder(const std::string& path)
{
    struct stat status{};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Empties the folder depth first, since rmdir removes only empty folders. lstat makes a link to a
// folder inside count as an entry to unlink, not a folder to enter. Single failures are passed
// over, and then the folder itself stays.
void RemoveTree(const std::string& path)
{
    if (DIR* listing = opendir(path.c_str()))
    {
        while (const dirent* entry = readdir(listing))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string inner = path + "/" + name;
            struct stat status{};
            if (lstat(inner.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                RemoveTree(inner);
            else
                unlink(inner.c_str());
        }
        closedir(listing);
    }
    rmdir(path.c_str());
}

// A rename is an entry in the folder, so it takes a sync of the folder, not just of the file, to
// make it last through a power failure.
bool SyncFolder(const std::string& folder)
{
    const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = fsync(handle) == 0;
    close(handle);
    return synced;
}

bool WriteAll(int file, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t put = write(file, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string AbsolutePathOf(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    // Given a null buffer, getcwd allocates the result, which must be freed here. If it fails, the
    // path comes back still relative.
    char* current = ::getcwd(nullptr, 0);
    if (!current)
        return path;
    std::string absolute = current;
    std::free(current);
    // In the root folder current already ends in '/', and a second one is avoided. From /opt/game,
    // ./updater becomes /opt/game/updater.
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

std::string RealFolderOf(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    // realpath fails for a missing file, among others. For a bare name FolderOf then gives "",
    // which AbsolutePathOf turns into the current folder with its '/'.
    if (!real)
        return AbsolutePathOf(FolderOf(path));
    const std::string resolved = real;
    std::free(real);
    return FolderOf(resolved);
}

// Together with FileNameOf it splits a path without loss: bin/updater gives bin/ and updater, and
// the two joined give the path again.
std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace Fm3
