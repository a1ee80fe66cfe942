#include "tools/updater/packet/DiskArchiveWriter.h"

#include "tools/packet/InstalledForm.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* const FileUpdateFailure = "fail file update";
// The temporary files of a packet lie in the install folder under this name.
const char* const StagingName = ".packet";

bool IsFolder(const std::string& path, bool followLinks)
{
    struct stat status{};
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return result == 0 && S_ISDIR(status.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
}

// Removes a folder and everything in it, links not followed.
void RemoveTree(const std::string& path)
{
    if (DIR* listing = ::opendir(path.c_str()))
    {
        while (const dirent* entry = ::readdir(listing))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string inner = path + "/" + name;
            if (IsFolder(inner, false))
                RemoveTree(inner);
            else
                ::unlink(inner.c_str());
        }
        ::closedir(listing);
    }
    ::rmdir(path.c_str());
}

// The relative folders of path, outermost first ("a", "a/b" for "a/b/c").
std::vector<std::string> FoldersOf(const std::string& path)
{
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

} // namespace

DiskArchiveWriter::DiskArchiveWriter(std::string folder) : folder(std::move(folder))
{
}

DiskArchiveWriter::~DiskArchiveWriter()
{
    Discard();
}

void DiskArchiveWriter::SetReleaseFiles(const std::vector<std::string>& paths)
{
    releaseFiles = std::set<std::string>(paths.begin(), paths.end());
}

std::string DiskArchiveWriter::Target(const std::string& path) const
{
    return folder.empty() ? path : folder + "/" + path;
}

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

bool DiskArchiveWriter::TakeFailure(bool& diskFull)
{
    const bool taken = failed;
    diskFull = failedFull;
    failed = false;
    failedFull = false;
    return taken;
}

bool DiskArchiveWriter::Fail(const std::string& path, std::string& errorText)
{
    // Read before the clean-up's own calls.
    failedFull = failedFull || errno == ENOSPC || errno == EDQUOT;
    failed = true;
    Discard();
    errorText += std::string(FileUpdateFailure) + "\n" + path;
    return false;
}

bool DiskArchiveWriter::BeginFile(const std::string& path, std::uint64_t, std::string& errorText)
{
    UpdaterLog(("patch file: " + LogEscaped(path)).c_str());
    std::string temporary = Target(StagingName);
    file = MakeTemporaryFile(temporary);
    if (file < 0)
        return Fail(path, errorText);
    pending.push_back({path, temporary});
    return true;
}

bool DiskArchiveWriter::WriteFile(const char* data, std::size_t size, std::string& errorText)
{
    if (file < 0 || (size > 0 && !WriteAll(file, data, size)))
        return Fail(pending.empty() ? std::string() : pending.back().path, errorText);
    return true;
}

bool DiskArchiveWriter::EndFile(std::string& errorText)
{
    const std::string& path = pending.back().path;
    const mode_t mode = IsProgramFile(path) ? 0755 : 0644;
    bool written = ::fchmod(file, mode) == 0 && ::fsync(file) == 0;
    written = ::close(file) == 0 && written;
    file = -1;
    return written || Fail(path, errorText);
}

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

bool DiskArchiveWriter::CheckPlaces(std::string& errorText) const
{
    std::set<std::string> paths;
    for (const Pending& file : pending)
        paths.insert(file.path);
    for (const Pending& file : pending)
    {
        for (const std::string& inner : FoldersOf(file.path))
        {
            // A file of the packet cannot be a folder of another of its
            // files; a file where a folder must be goes only when it is one
            // the release lists.
            const std::string target = Target(inner);
            const bool blocked = paths.count(inner) > 0 ||
                                 (!IsFolder(target, true) && Exists(target) &&
                                  (IsFolder(target, false) || releaseFiles.count(inner) == 0 ||
                                   !IsRegularFile(target)));
            if (blocked)
            {
                UpdaterLog(("in the way of a folder: " + LogEscaped(inner)).c_str());
                errorText += std::string(FileUpdateFailure) + "\n" + file.path;
                return false;
            }
        }
        // A folder where the file goes: only one that holds nothing but the
        // release's files goes.
        if (IsFolder(Target(file.path), false) && !HoldsOnlyReleaseFiles(file.path))
        {
            UpdaterLog(("folder in the way holds other files: " + LogEscaped(file.path)).c_str());
            errorText += std::string(FileUpdateFailure) + "\n" + file.path;
            return false;
        }
    }
    return true;
}

bool DiskArchiveWriter::MoveAside(const std::string& path, bool isFolder)
{
    std::string aside = Target(path);
    const int handle = MakeTemporaryFile(aside);
    if (handle < 0)
        return false;
    ::close(handle);
    // A folder cannot be renamed over a file: its new name must be free.
    if (isFolder)
        ::unlink(aside.c_str());
    if (std::rename(Target(path).c_str(), aside.c_str()) != 0)
    {
        ::unlink(aside.c_str());
        return false;
    }
    movedAside.push_back({path, aside, isFolder});
    return true;
}

void DiskArchiveWriter::PutBack()
{
    for (auto moved = movedAside.rbegin(); moved != movedAside.rend(); ++moved)
    {
        // A folder made for the packet's files in the old place goes first;
        // files renamed into it are the new release's.
        if (IsFolder(Target(moved->path), false))
            RemoveTree(Target(moved->path));
        else
            ::unlink(Target(moved->path).c_str());
        std::rename(moved->aside.c_str(), Target(moved->path).c_str());
    }
    movedAside.clear();
}

bool DiskArchiveWriter::Commit(std::string& errorText)
{
    if (!CheckPlaces(errorText))
    {
        Discard();
        return false;
    }
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        const std::string& path = pending[i].path;
        bool placed = true;
        for (const std::string& inner : FoldersOf(path))
        {
            const std::string target = Target(inner);
            if (IsFolder(target, true))
                continue;
            // A file (or a link to none) of the old release where a folder
            // must be.
            if (Exists(target) && !MoveAside(inner, false))
                placed = false;
            if (placed && ::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST)
            {
                LastErrorMessage(("CreateDirectory " + LogEscaped(target)).c_str());
                placed = false;
            }
            if (!placed)
                break;
        }
        if (placed && IsFolder(Target(path), false))
            placed = MoveAside(path, true);
        placed = placed && std::rename(pending[i].temporary.c_str(), Target(path).c_str()) == 0;
        if (!placed)
        {
            PutBack();
            return Fail(path, errorText);
        }
        pending[i].temporary.clear();
    }
    pending.clear();
    for (const MovedAside& moved : movedAside)
    {
        if (moved.folder)
            RemoveTree(moved.aside);
        else
            ::unlink(moved.aside.c_str());
        UpdaterLog(("removed " + LogEscaped(moved.path)).c_str());
    }
    movedAside.clear();
    return true;
}

void DiskArchiveWriter::Discard()
{
    if (file >= 0)
        ::close(file);
    file = -1;
    for (const Pending& left : pending)
    {
        if (!left.temporary.empty())
            ::unlink(left.temporary.c_str());
    }
    pending.clear();
}

} // namespace Fm3
