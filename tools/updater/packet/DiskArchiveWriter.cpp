/*
 * Puts the files of update packets on the disk without touching the installed ones until a commit.
 * BeginFile, WriteFile and EndFile, in that order, write one file into a temporary in the install
 * folder, hash it and list it in pending. Commit moves pending into held, keyed by path;
 * CommitHeld checks the places, plans the moves and runs them through a CommitJournal. While
 * holding is set, Commit stops at held, so several packets can go in together. An empty temporary
 * name marks a file that is no longer this entry's to delete.
 */
#include "tools/updater/packet/DiskArchiveWriter.h"

#include "tools/packet/InstalledForm.h"
#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* const FileUpdateFailure = "fail file update";
const char* const DiskFullFailure = "not enough disk space in ";
// The temporary files of a packet lie in the install folder under this name.
const char* const StagingName = ".packet";

// lstat does not follow links, so a link to a regular file does not count as one here.
bool IsRegularFile(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The relative folders of path, outermost first ("a", "a/b" for "a/b/c").
std::vector<std::string> FoldersOf(const std::string& path)
{
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

std::string HexOf(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i)
    {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

} // namespace

DiskArchiveWriter::DiskArchiveWriter(std::string folder) : folder(std::move(folder))
{
}

// Deletes the temporaries still pending or held. After a commit left half done held is empty, so
// the files its journal names stay for the next start.
DiskArchiveWriter::~DiskArchiveWriter()
{
    Discard();
    DropHeld();
}

void DiskArchiveWriter::SetReleaseFiles(const std::vector<std::string>& paths)
{
    releaseFiles = std::set<std::string>(paths.begin(), paths.end());
}

void DiskArchiveWriter::SetRemovedFiles(const std::vector<std::string>& paths)
{
    removedFiles = paths;
}

std::string DiskArchiveWriter::Target(const std::string& path) const
{
    return folder.empty() ? path : folder + "/" + path;
}

// An empty folder is looked up as ".", which can leave "/." at the end: "/games/fm/." becomes
// "/games/fm". The size test leaves a bare "/." as it is.
std::string DiskArchiveWriter::GetFolder() const
{
    std::string absolute = AbsolutePathOf(folder.empty() ? "." : folder);
    if (absolute.size() > 2 && absolute.compare(absolute.size() - 2, 2, "/.") == 0)
        absolute.resize(absolute.size() - 2);
    return absolute;
}

// Makes the folders above path, outermost first: "a/b/c" makes "a" and "a/b", and the last part is
// taken as the file's name. path is used as given, without the install folder in front.
void DiskArchiveWriter::CreateDirectoriesFor(const std::string& path)
{
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        if (slash == 0)
            continue;
        const std::string directory = path.substr(0, slash);
        if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
            LastErrorMessage(("CreateDirectory " + LogEscaped(directory)).c_str());
    }
}

void DiskArchiveWriter::Skip(const std::string& path)
{
    UpdaterLog(("skip " + LogEscaped(path)).c_str());
}

void DiskArchiveWriter::AddFailure(const std::string& path, int error, std::string& errorText)
{
    if (IsDiskFull(error))
    {
        diskFull = true;
        const std::string where = DiskFullFailure + GetFolder();
        UpdaterLog((where + ": " + LogEscaped(path)).c_str());
        errorText += where + "\n" + path;
        return;
    }
    errorText += std::string(FileUpdateFailure) + "\n" + path;
}

// The path is taken by value: Discard clears the list it may come from.
bool DiskArchiveWriter::Fail(std::string path, std::string& errorText)
{
    // Read first: Discard closes and unlinks, which may change errno.
    const int error = errno;
    Discard();
    AddFailure(path, error, errorText);
    return false;
}

bool DiskArchiveWriter::BeginFile(const std::string& path, std::uint64_t, std::string& errorText)
{
    UpdaterLog(("patch file: " + LogEscaped(path)).c_str());
    diskFull = false;
    placeFailure = UpdateFailure();
    std::string temporary = Target(StagingName);
    file = MakeTemporaryFile(temporary);
    if (file < 0)
        return Fail(path, errorText);
    // Keeps only the end of the name, relative to the install folder: the 7 characters of
    // ".packet" and the 16 that MakeTemporaryFile appends. Target puts the folder back in front
    // where a full path is needed.
    pending.push_back({path, temporary.substr(temporary.size() - (std::string(StagingName).size() + 16)), {}});
    hash.Reset();
    return true;
}

bool DiskArchiveWriter::WriteFile(const char* data, std::size_t size, std::string& errorText)
{
    // No file is open here, after an earlier failure for example; Fail then also drops the
    // packet's other pending files.
    if (file < 0 || pending.empty())
        return Fail(pending.empty() ? std::string() : pending.back().path, errorText);
    if (size > 0 && !DiskFaults::WriteAll(file, data, size, Target(pending.back().temporary)))
        return Fail(pending.back().path, errorText);
    hash.Update(data, size);
    return true;
}

bool DiskArchiveWriter::EndFile(std::string& errorText)
{
    if (file < 0 || pending.empty())
        return Fail(std::string(), errorText);
    Pending& last = pending.back();
    // The temporary's permissions become the installed file's, since the commit only renames it.
    const mode_t mode = IsProgramFile(last.path) ? 0755 : 0644;
    // Synced here, so that the contents are on the disk before a commit gives them their final
    // name.
    bool written = ::fchmod(file, mode) == 0 && ::fsync(file) == 0;
    written = ::close(file) == 0 && written;
    // Cleared before Fail can run, so that Discard does not close the same handle twice.
    file = -1;
    if (!written)
        return Fail(last.path, errorText);
    std::uint8_t digest[Sha256::DigestSize];
    hash.Final(digest);
    last.digest = HexOf(digest, sizeof digest);
    return true;
}

// Walks the folder to the bottom and stops at the first entry that does not belong. An empty
// folder passes; a folder that cannot be opened, a link, or a file the release does not list makes
// it fail. CommitHeld depends on this, because a folder in a file's place goes aside whole and is
// then deleted with all it holds.
bool DiskArchiveWriter::HoldsOnlyReleaseFiles(const std::string& path) const
{
    DIR* listing = ::opendir(Target(path).c_str());
    if (!listing)
        return false;
    bool only = true;
    while (const dirent* entry = only ? ::readdir(listing) : nullptr)
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string inner = path + "/" + name;
        struct stat status{};
        if (::lstat(Target(inner).c_str(), &status) != 0)
            only = false;
        else if (S_ISDIR(status.st_mode))
            only = HoldsOnlyReleaseFiles(inner);
        else
            only = S_ISREG(status.st_mode) && releaseFiles.count(inner) > 0;
    }
    ::closedir(listing);
    return only;
}

// Runs over the held files before the first move, so a refusal leaves the installed files as they
// were. The first fault found ends the check.
bool DiskArchiveWriter::CheckPlaces(std::string& errorText)
{
    // Says why a file cannot take its place, in the log and in the error;
    // the window tells the player in his words.
    const auto refuse = [this, &errorText](const std::string& path, PlaceFault fault,
                                           const std::string& place, const std::string& why)
    {
        const std::string line = place + " " + why;
        UpdaterLog(("fail file update " + LogEscaped(path) + ": " + LogEscaped(line)).c_str());
        errorText += std::string(FileUpdateFailure) + "\n" + path + "\n" + line;
        placeFailure = UpdateFailure{UpdateFailureKind::NoPlace, std::string(), 0, fault, path, place};
        return false;
    };
    for (const auto& [path, file] : held)
    {
        for (const std::string& inner : FoldersOf(path))
        {
            // A file of the packet cannot be a folder of another of its
            // files; where a folder must be, only a folder (never a link,
            // not even one to a folder: the packet would write through it),
            // nothing, or a file the release lists that goes.
            const std::string target = Target(inner);
            if (held.count(inner) > 0)
                return refuse(path, PlaceFault::FolderIsUpdateFile, inner,
                              "is a file of the update and the folder of another of its files");
            if (IsRealFolder(target) || !EntryExists(target))
                continue;
            struct stat status{};
            if (::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
                return refuse(path, PlaceFault::FolderIsLink, inner, "is a link, where a folder must be");
            if (!S_ISREG(status.st_mode) || releaseFiles.count(inner) == 0)
                return refuse(path, PlaceFault::FolderIsForeignFile, inner,
                              "is a file that is not the game's, where a folder must be");
        }
        // A folder where the file goes: only one that holds nothing but the
        // release's files goes.
        if (IsRealFolder(Target(path)) && !HoldsOnlyReleaseFiles(path))
            return refuse(path, PlaceFault::FolderHoldsForeignFiles, path,
                          "is a folder that holds files that are not the game's");
    }
    return true;
}

// Gives a free name beside path, relative to the install folder: path plus the 16 characters
// MakeTemporaryFile appended. An empty result means the file could not be made, and CommitHeld
// then gives up before any move.
std::string DiskArchiveWriter::AsideName(const std::string& path) const
{
    // The name is taken and given up at once: what goes aside must not find
    // a file of that name, or the undo would take it for what went.
    std::string aside = Target(path);
    const int handle = MakeTemporaryFile(aside);
    if (handle < 0)
        return std::string();
    ::close(handle);
    ::unlink(aside.c_str());
    return path + aside.substr(aside.size() - 16);
}

// Hands the packet's files over to held. A path that comes again under another source number
// replaces the earlier file; within one numbered update it must have the same contents, or the
// commit is refused.
bool DiskArchiveWriter::Commit(std::string& errorText)
{
    for (Pending& file : pending)
    {
        // Creates an entry when the path is new; its empty temporary name tells that nothing is
        // held for it yet.
        Held& place = held[file.path];
        if (!place.temporary.empty())
        {
            if (place.source == sourceNumber && sourceNumber >= 0 && place.digest != file.digest)
            {
                // Copied, since file refers into pending, which Discard clears.
                const std::string path = file.path;
                Discard();
                UpdaterLog(("update " + std::to_string(sourceNumber) + " lists " + LogEscaped(path) +
                            " in two packets with different contents")
                               .c_str());
                errorText += "Refused version file: update " + std::to_string(sourceNumber) + " lists " + path +
                             " in two packets with different contents";
                return false;
            }
            ::unlink(Target(place.temporary).c_str());
        }
        place = {file.temporary, file.digest, sourceNumber};
        // The temporary now belongs to held; with the name cleared here, Discard does not delete
        // it.
        file.temporary.clear();
    }
    pending.clear();
    return holding || CommitHeld(errorText);
}

// Turns the held files into journal steps and runs them. Whether it succeeds or not, held is empty
// afterwards. Say "a/b" is new and "a" is an old release file: one step moves "a" aside and makes
// the folder, a later one renames the temporary to "a/b".
bool DiskArchiveWriter::CommitHeld(std::string& errorText)
{
    halfDone = false;
    diskFull = false;
    placeFailure = UpdateFailure();
    if (!CheckPlaces(errorText))
    {
        DropHeld();
        return false;
    }
    CommitJournal journal(folder);
    // Folders already planned. The disk does not show them yet, so without this set "a/b" and
    // "a/c" would both plan to make "a", and the second mkdir would fail.
    std::set<std::string> made;
    std::vector<std::string> gone;
    const auto asideOf = [&](const std::string& path, std::string& aside)
    {
        aside = AsideName(path);
        return !aside.empty();
    };
    bool planned = true;
    // What the newest release no longer lists goes first: a file under a
    // folder that then goes aside for a file must go while its folder is
    // still there. Not the files that lie where a folder of the update
    // must be: those go aside in the step that makes the folder.
    std::set<std::string> folders;
    for (const auto& [path, file] : held)
    {
        const std::vector<std::string> inner = FoldersOf(path);
        folders.insert(inner.begin(), inner.end());
    }
    for (const std::string& path : removedFiles)
    {
        // A path the update brings again is replaced, not removed, and one that is already gone or
        // is no regular file is left alone.
        if (held.count(path) > 0 || folders.count(path) > 0 || !IsRegularFile(Target(path)))
            continue;
        CommitJournal::Step step;
        step.path = path;
        planned = planned && asideOf(path, step.aside);
        gone.push_back(path);
        journal.Add(step);
    }
    for (const auto& [path, file] : held)
    {
        for (const std::string& inner : FoldersOf(path))
        {
            if (made.count(inner) > 0 || IsRealFolder(Target(inner)))
                continue;
            // A file of the old release where a folder must be goes aside.
            CommitJournal::Step step;
            step.path = inner;
            step.makeFolder = true;
            if (EntryExists(Target(inner)))
            {
                planned = planned && asideOf(inner, step.aside);
                gone.push_back(inner);
            }
            made.insert(inner);
            journal.Add(step);
        }
        CommitJournal::Step step;
        step.path = path;
        step.temporary = file.temporary;
        if (EntryExists(Target(path)))
        {
            planned = planned && asideOf(path, step.aside);
            // RemoveAside goes by this to remove a whole tree or a single file.
            step.folderAside = IsRealFolder(Target(path));
            if (step.folderAside)
                gone.push_back(path);
        }
        journal.Add(step);
    }
    std::string failedPath;
    int error = 0;
    if (!planned)
    {
        error = errno;
        failedPath = held.empty() ? std::string() : held.begin()->first;
    }
    else if (journal.Run(failedPath, error))
    {
        for (auto& [path, file] : held)
            file.temporary.clear();
        held.clear();
        for (const std::string& path : gone)
            UpdaterLog(("removed " + LogEscaped(path)).c_str());
        return true;
    }
    UpdaterLog(("commit failed at " + LogEscaped(failedPath) + ": " + std::strerror(error) +
                (journal.IsUndone() ? ", every file put back" : ", left half done"))
                   .c_str());
    if (!journal.IsUndone())
    {
        // The journal names the temporary files: the next start needs
        // them to undo the commit.
        halfDone = true;
        for (auto& [path, file] : held)
            file.temporary.clear();
        held.clear();
    }
    else
        DropHeld();
    AddFailure(failedPath, error, errorText);
    return false;
}

// Drops the held files whose path is not listed, with their temporaries, so that a later commit
// does not install them.
void DiskArchiveWriter::KeepOnly(const std::vector<std::string>& paths)
{
    const std::set<std::string> kept(paths.begin(), paths.end());
    for (auto file = held.begin(); file != held.end();)
    {
        if (kept.count(file->first) > 0)
        {
            ++file;
            continue;
        }
        Skip(file->first);
        ::unlink(Target(file->second.temporary).c_str());
        file = held.erase(file);
    }
}

void DiskArchiveWriter::DropHeld()
{
    for (const auto& [path, file] : held)
    {
        if (!file.temporary.empty())
            ::unlink(Target(file.temporary).c_str());
    }
    held.clear();
}

// The full path of the temporary with the new contents, so they can be read before the commit;
// empty when path is not held.
std::string DiskArchiveWriter::HeldFile(const std::string& path) const
{
    const auto found = held.find(path);
    return found == held.end() ? std::string() : Target(found->second.temporary);
}

// Drops what is left of the current packet, the open file included; files that Commit already
// moved to held stay. A second call finds nothing to do, as the handle and the list are reset.
void DiskArchiveWriter::Discard()
{
    if (file >= 0)
        ::close(file);
    file = -1;
    for (const Pending& left : pending)
    {
        if (!left.temporary.empty())
            ::unlink(Target(left.temporary).c_str());
    }
    pending.clear();
}

} // namespace Fm3
