#include "tools/updater/packet/DiskArchiveWriter.h"

#include "tools/packet/InstalledForm.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* const FileUpdateFailure = "fail file update";

// Writes the bytes to a new temporary file beside target; its name in
// temporary. False (with nothing left behind) when it cannot be written
// whole.
bool WriteTemporary(const std::string& target, const ArchiveFile& file, std::string& temporary)
{
    temporary = target;
    const int handle = MakeTemporaryFile(temporary);
    if (handle < 0)
    {
        temporary.clear();
        return false;
    }
    bool written = WriteAll(handle, file.data, file.size);
    const mode_t mode = IsProgramFile(file.path) ? 0755 : 0644;
    written = written && ::fchmod(handle, mode) == 0 && ::fsync(handle) == 0;
    written = ::close(handle) == 0 && written;
    if (!written)
    {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    return written;
}

} // namespace

DiskArchiveWriter::DiskArchiveWriter(std::string folder) : folder(std::move(folder))
{
}

void DiskArchiveWriter::CreateDirectoriesFor(const std::string& path)
{
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        if (slash == 0)
            continue;
        const std::string directory = path.substr(0, slash);
        if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
            LastErrorMessage(("CreateDirectory " + directory).c_str());
    }
}

void DiskArchiveWriter::Skip(const std::string& path)
{
    UpdaterLog(("skip " + path).c_str());
}

bool DiskArchiveWriter::WriteFiles(const std::vector<ArchiveFile>& files, std::string& errorText)
{
    std::vector<std::string> targets;
    std::vector<std::string> temporaries;
    const auto fail = [&](const std::string& path, std::size_t firstLeft)
    {
        for (std::size_t i = firstLeft; i < temporaries.size(); ++i)
            ::unlink(temporaries[i].c_str());
        errorText += std::string(FileUpdateFailure) + "\n" + path;
        return false;
    };
    for (const ArchiveFile& file : files)
    {
        UpdaterLog(("patch file: " + file.path).c_str());
        const std::string target = folder.empty() ? file.path : folder + "/" + file.path;
        CreateDirectoriesFor(target);
        std::string temporary;
        if (!WriteTemporary(target, file, temporary))
            return fail(file.path, 0);
        targets.push_back(target);
        temporaries.push_back(temporary);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        if (std::rename(temporaries[i].c_str(), targets[i].c_str()) != 0)
            return fail(files[i].path, i);
    }
    return true;
}

} // namespace Fm3
