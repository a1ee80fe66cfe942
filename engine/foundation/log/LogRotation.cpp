#include "engine/foundation/log/LogRotation.h"

#include "compat/os/FileLock.h"
#include "compat/os/TerminationSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The longest piece read at once, in UTF-16 units; a longer line arrives in
// several pieces.
constexpr std::size_t PieceUnits = 1023;
constexpr std::size_t BlockBytes = 64 * 1024;
const char ByteOrderMark[2] = {'\xFF', '\xFE'};

// Pieces of UTF-16LE text from the start of a file up to a byte limit: each
// up to and including a line feed, or PieceUnits units. An odd last byte is
// dropped.
class PieceReader
{
public:
    PieceReader(int descriptor, long long limit) : file(descriptor), remaining(limit) {}

    // False at the end, or on a read error (error then holds it).
    bool Next(std::u16string& piece)
    {
        piece.clear();
        while (piece.size() < PieceUnits)
        {
            const int low = NextByte();
            if (low < 0)
                break;
            const int high = NextByte();
            if (high < 0)
                break;
            const char16_t unit = static_cast<char16_t>(low | (high << 8));
            piece += unit;
            if (unit == u'\n')
                break;
        }
        return !piece.empty();
    }

    int error = 0;

private:
    int NextByte()
    {
        if (position == end)
        {
            if (remaining <= 0)
                return -1;
            // A request to end stops the rotation: every run stays.
            if (IsTerminationRequested())
            {
                error = EINTR;
                remaining = 0;
                return -1;
            }
            const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(remaining, BlockBytes));
            ssize_t got;
            do
            {
                got = pread(file, block, wanted, offset);
            } while (got < 0 && errno == EINTR);
            if (got <= 0)
            {
                error = got < 0 ? errno : 0;
                remaining = 0;
                return -1;
            }
            offset += got;
            remaining -= got;
            position = 0;
            end = static_cast<std::size_t>(got);
        }
        return static_cast<unsigned char>(block[position++]);
    }

    int file;
    long long remaining;
    long long offset = 0;
    std::size_t position = 0;
    std::size_t end = 0;
    char block[BlockBytes];
};

// Buffered writes to a descriptor; the first error is kept and ends writing.
class Sink
{
public:
    explicit Sink(int descriptor) : file(descriptor) {}

    void Put(const char* bytes, std::size_t count)
    {
        buffer.append(bytes, count);
        if (buffer.size() >= BlockBytes)
            Flush();
    }

    void PutUnits(const std::u16string& text)
    {
        for (const char16_t unit : text)
        {
            buffer += static_cast<char>(unit & 0xFF);
            buffer += static_cast<char>(unit >> 8);
        }
        if (buffer.size() >= BlockBytes)
            Flush();
    }

    // Writes what is buffered; then, with sync, makes it durable.
    bool Flush(bool sync = false)
    {
        std::size_t done = 0;
        while (error == 0 && done < buffer.size())
        {
            const ssize_t written = ::write(file, buffer.data() + done, buffer.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                error = errno;
            else if (written == 0)
                error = EIO;
            else
                done += static_cast<std::size_t>(written);
        }
        buffer.clear();
        if (error == 0 && sync && fsync(file) != 0)
            error = errno;
        return error == 0;
    }

    int error = 0;

private:
    int file;
    std::string buffer;
};

void StripMarks(std::u16string& piece)
{
    const std::size_t text = piece.find_first_not_of(u'\xFEFF');
    piece.erase(0, text == std::u16string::npos ? piece.size() : text);
}

bool StartsRun(const std::u16string& piece)
{
    return piece.find(u"Starting System") != std::u16string::npos;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the folder durable; best effort.
void SyncFolder(const std::string& path)
{
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    fsync(folder);
    close(folder);
}

// The file a path names, links resolved, so that the new file is written
// beside it and renamed over it (not over the link).
std::string ResolvedPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

LogRotation::StepHook stepHook = nullptr;

void Reach(LogRotation::Step step)
{
    if (stepHook)
        stepHook(step);
}

void Discard(int& descriptor, const std::string& path)
{
    if (descriptor < 0)
        return;
    close(descriptor);
    unlink(path.c_str());
    descriptor = -1;
}

} // namespace

LogRotation::LogRotation(int logFile, const std::string& logFilePath, const std::string& archiveFilePath)
    : log(logFile), logPath(logFilePath), archivePath(archiveFilePath)
{
}

void LogRotation::SetStepHook(StepHook hook)
{
    stepHook = hook;
}

bool LogRotation::FinishCutOffRotation()
{
    char text[PATH_MAX + 64];
    const ssize_t length = readlink(recordPath.c_str(), text, sizeof text - 1);
    if (length < 0)
        return true;
    text[length] = '\0';
    // "<device> <file number> <archive>": the new log and its archive.
    unsigned long long device = 0, number = 0;
    int consumed = 0;
    struct stat current;
    if (std::sscanf(text, "%llu %llu %n", &device, &number, &consumed) >= 2 && consumed > 0 &&
        fstat(log, &current) == 0)
    {
        const std::string archive(text + consumed);
        const std::string pending = archive + ".tmp";
        if (static_cast<unsigned long long>(current.st_dev) == device &&
            static_cast<unsigned long long>(current.st_ino) == number)
        {
            // The log was replaced: its oldest runs are only in the new archive.
            if (rename(pending.c_str(), archive.c_str()) != 0 && errno != ENOENT)
            {
                Fail("could not replace the log archive", archive, errno);
                return false;
            }
            SyncFolder(archive);
        }
        else
        {
            // The log was not replaced: it still holds every run.
            unlink(pending.c_str());
        }
    }
    if (unlink(recordPath.c_str()) != 0 && errno != ENOENT)
    {
        Fail("could not remove", recordPath, errno);
        return false;
    }
    SyncFolder(recordPath);
    return true;
}

void LogRotation::Fail(const std::string& what, const std::string& path, int error)
{
    problem = what + " " + path + ": " + std::strerror(error);
}

int LogRotation::CountRuns(long long size)
{
    PieceReader reader(log, size);
    std::u16string piece;
    int runs = 0;
    while (reader.Next(piece))
    {
        StripMarks(piece);
        if (StartsRun(piece))
            ++runs;
    }
    if (reader.error != 0)
    {
        Fail("could not read the log", logPath, reader.error);
        return -1;
    }
    return runs;
}

int LogRotation::OpenTemporary(const std::string& path, unsigned mode)
{
    int file;
    do
    {
        file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (file < 0 && errno == EINTR);
    if (file >= 0)
        fchmod(file, static_cast<mode_t>(mode & 0777));
    return file;
}

bool LogRotation::CopyArchive(int archiveTemp)
{
    Sink sink(archiveTemp);
    const int existing = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (existing < 0)
    {
        if (errno != ENOENT)
        {
            Fail("could not read the log archive", archivePath, errno);
            return false;
        }
        sink.Put(ByteOrderMark, 2);
    }
    else
    {
        struct stat info;
        if (fstat(existing, &info) != 0 || !S_ISREG(info.st_mode))
        {
            problem = "the log archive " + archivePath + " is not a regular file";
            close(existing);
            return false;
        }
        // Whole UTF-16 units only, up to what the archive held now.
        const long long size = info.st_size & ~1LL;
        if (size == 0)
            sink.Put(ByteOrderMark, 2);
        long long offset = 0;
        char block[4096];
        while (offset < size)
        {
            if (IsTerminationRequested())
            {
                Fail("could not read the log archive", archivePath, EINTR);
                close(existing);
                return false;
            }
            const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(size - offset, sizeof block));
            const ssize_t got = pread(existing, block, wanted, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                Fail("could not read the log archive", archivePath, got < 0 ? errno : EIO);
                close(existing);
                return false;
            }
            sink.Put(block, static_cast<std::size_t>(got));
            offset += got;
        }
        close(existing);
    }
    if (!sink.Flush())
    {
        Fail("could not write the log archive", archivePath + ".tmp", sink.error);
        return false;
    }
    return true;
}

bool LogRotation::WriteNewFiles(long long size, int keepFrom, int archiveTemp, int logTemp)
{
    Sink archive(archiveTemp);
    Sink kept(logTemp);
    kept.Put(ByteOrderMark, 2);

    PieceReader reader(log, size);
    std::u16string piece;
    int run = -1;
    while (reader.Next(piece))
    {
        StripMarks(piece);
        if (StartsRun(piece))
            ++run;
        // Lines before the first run go with it.
        (run < keepFrom && keepFrom > 0 ? archive : kept).PutUnits(piece);
    }
    if (reader.error != 0)
    {
        Fail("could not read the log", logPath, reader.error);
        return false;
    }
    if (archiveTemp >= 0 && !archive.Flush(true))
    {
        Fail("could not write the log archive", archivePath + ".tmp", archive.error);
        return false;
    }
    if (!kept.Flush(true))
    {
        Fail("could not write the new log", ResolvedPath(logPath) + ".tmp", kept.error);
        return false;
    }
    return true;
}

int LogRotation::Run()
{
    problem.clear();
    struct stat info;
    if (fstat(log, &info) != 0)
    {
        Fail("could not read the log", logPath, errno);
        return log;
    }
    const long long size = info.st_size;
    const std::string target = ResolvedPath(logPath);
    recordPath = target + ".rotation";
    if (!FinishCutOffRotation())
        return log;
    // A log too large to be a few runs of the game (a damaged file, a file
    // put there by hand) is not read: it moves whole to an archive of its
    // own, and the run begins a new log.
    if (size > MaxRotatedBytes)
        return MoveWhole(size, target, info.st_mode);
    const int runs = CountRuns(size);
    if (runs < 0)
        return log;
    const int keepFrom = runs > 2 ? runs - 2 : 0;

    // An archive too large to be copied stays as it is; the old runs go to
    // a new one beside it.
    struct stat existing;
    if (keepFrom > 0 && stat(archivePath.c_str(), &existing) == 0 && existing.st_size > MaxRotatedBytes)
    {
        const std::string free = ArchiveBeside(true);
        if (free.empty())
        {
            problem = "could not read the folder of the log archive " + archivePath;
            return log;
        }
        archivePath = free;
    }

    const std::string logTempPath = target + ".tmp";
    const std::string archiveTempPath = archivePath + ".tmp";

    int archiveTemp = -1;
    if (keepFrom > 0)
    {
        struct stat archiveInfo;
        const unsigned archiveMode = stat(archivePath.c_str(), &archiveInfo) == 0 ? archiveInfo.st_mode : 0644;
        archiveTemp = OpenTemporary(archiveTempPath, archiveMode);
        if (archiveTemp < 0)
        {
            Fail("could not write the log archive", archiveTempPath, errno);
            return log;
        }
        if (!CopyArchive(archiveTemp))
        {
            Discard(archiveTemp, archiveTempPath);
            return log;
        }
    }

    int logTemp = OpenTemporary(logTempPath, info.st_mode);
    if (logTemp < 0)
    {
        Fail("could not write the new log", logTempPath, errno);
        Discard(archiveTemp, archiveTempPath);
        return log;
    }
    if (!WriteNewFiles(size, keepFrom, archiveTemp, logTemp))
    {
        Discard(archiveTemp, archiveTempPath);
        Discard(logTemp, logTempPath);
        return log;
    }
    // Locked before its name is the log's, so that no other start takes it
    // for a file nobody writes.
    LockFile(logTemp, true);

    if (archiveTemp >= 0)
    {
        struct stat made;
        char record[64];
        if (fstat(logTemp, &made) != 0)
        {
            Fail("could not read the new log", logTempPath, errno);
            Discard(archiveTemp, archiveTempPath);
            Discard(logTemp, logTempPath);
            return log;
        }
        std::snprintf(record, sizeof record, "%llu %llu ", static_cast<unsigned long long>(made.st_dev),
                      static_cast<unsigned long long>(made.st_ino));
        if (symlink((record + archivePath).c_str(), recordPath.c_str()) != 0)
        {
            Fail("could not make", recordPath, errno);
            Discard(archiveTemp, archiveTempPath);
            Discard(logTemp, logTempPath);
            return log;
        }
        SyncFolder(recordPath);
    }
    Reach(Step::NewFilesWritten);

    if (rename(logTempPath.c_str(), target.c_str()) != 0)
    {
        Fail("could not replace the log", target, errno);
        Discard(archiveTemp, archiveTempPath);
        Discard(logTemp, logTempPath);
        unlink(recordPath.c_str());
        return log;
    }
    SyncFolder(target);
    close(log);
    log = logTemp;
    Reach(Step::LogReplaced);

    if (archiveTemp >= 0)
    {
        close(archiveTemp);
        if (rename(archiveTempPath.c_str(), archivePath.c_str()) != 0)
        {
            // The record stays: the next start puts the archive in place
            // before it rotates again.
            Fail("could not replace the log archive", archivePath, errno);
            problem += " (its oldest runs wait in " + archiveTempPath + ")";
            return logTemp;
        }
        SyncFolder(archivePath);
        Reach(Step::ArchiveReplaced);
        unlink(recordPath.c_str());
        SyncFolder(recordPath);
    }
    return logTemp;
}

std::string LogRotation::ArchiveBeside(bool mayHoldMore) const
{
    const std::size_t dot = archivePath.rfind(".log");
    const std::string stem = dot == std::string::npos ? archivePath : archivePath.substr(0, dot);
    const std::size_t slash = stem.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : stem.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + "-";
    // The highest number taken: the folder is read once, whatever the
    // numbers reach, and they never run out.
    unsigned long long highest = 0;
    DIR* entries = opendir(folder.c_str());
    if (!entries)
        return std::string();
    while (const dirent* entry = readdir(entries))
    {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".log") != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.size() > 18 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::stoull(digits));
    }
    closedir(entries);
    if (mayHoldMore && highest > 0)
    {
        // The newest of them takes the old runs while it is small enough
        // to be copied.
        const std::string newest = stem + "-" + std::to_string(highest) + ".log";
        struct stat info;
        if (lstat(newest.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxRotatedBytes)
            return newest;
    }
    return stem + "-" + std::to_string(highest + 1) + ".log";
}

int LogRotation::MoveWhole(long long size, const std::string& target, unsigned mode)
{
    const std::string aside = ArchiveBeside(false);
    if (aside.empty())
    {
        problem = "could not read the folder of the log archive " + archivePath;
        return log;
    }
    // The new log is made and locked before the old one moves, so that no
    // other start takes the new one for a file nobody writes.
    const std::string logTempPath = target + ".tmp";
    int fresh = OpenTemporary(logTempPath, mode);
    if (fresh < 0)
    {
        Fail("could not write the new log", logTempPath, errno);
        return log;
    }
    Sink mark(fresh);
    mark.Put(ByteOrderMark, 2);
    if (!mark.Flush(true))
    {
        Fail("could not write the new log", logTempPath, mark.error);
        Discard(fresh, logTempPath);
        return log;
    }
    LockFile(fresh, true);
    if (rename(target.c_str(), aside.c_str()) != 0)
    {
        Fail("could not move the log to", aside, errno);
        Discard(fresh, logTempPath);
        return log;
    }
    Reach(Step::LogMovedAside);
    if (rename(logTempPath.c_str(), target.c_str()) != 0)
    {
        const int error = errno;
        rename(aside.c_str(), target.c_str());
        Fail("could not replace the log", target, error);
        Discard(fresh, logTempPath);
        return log;
    }
    SyncFolder(target);
    close(log);
    log = fresh;
    problem = "the log " + logPath + " held " + std::to_string(size) + " bytes, more than " +
              std::to_string(MaxRotatedBytes) + ": moved whole, unread, to " + aside;
    return fresh;
}

} // namespace Fm3
