#pragma once

#include "tools/packet/PacketArchive.h"

#include <string>
#include <vector>

namespace Fm3
{

// Writes the checked files of an archive into the install folder: each file
// first under a temporary name in its own folder (MakeTemporaryFile), and only
// when every one of them is written whole, each renamed over its target.
// Programs get their execute bits (0755), data files 0644. A failure removes
// the temporary files left, so that no half-written file stays. Logs "patch
// file: " and the path for each file, "skip " and the path for each skipped.
class DiskArchiveWriter : public ArchiveFileWriter
{
public:
    // folder: the install folder, the current folder when empty.
    explicit DiskArchiveWriter(std::string folder = std::string());

    bool WriteFiles(const std::vector<ArchiveFile>& files, std::string& errorText) override;
    void Skip(const std::string& path) override;

    // Makes every folder of path (each text before a '/'); existing ones are
    // no error, other failures are logged as "CreateDirectory " and the
    // folder, and the walk goes on.
    static void CreateDirectoriesFor(const std::string& path);

private:
    std::string folder;
};

} // namespace Fm3
