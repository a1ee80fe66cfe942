#pragma once

#include "tools/packet/PacketArchive.h"

#include <set>
#include <string>
#include <vector>

namespace Fm3
{

// Streams the files of an archive into the install folder as they are
// unpacked: each file goes to a temporary file in the install folder itself
// (MakeTemporaryFile), and only when the whole archive holds does each take
// its place. Programs get their execute bits (0755), data files 0644.
//
// Where a file of the packet needs a folder that is a file on disk (a file
// of the old release that became a folder), or lies where a folder is (a
// folder that became a file), the file or folder in the way goes in the same
// step: it is moved aside first, put back when a later step fails, and
// removed once every file is in place. Only what the release lists goes
// (SetReleaseFiles): a file that it lists, a folder that holds nothing but
// folders and files it lists. Anything else (a player's own file, a link)
// makes the packet fail before anything was moved. A failure removes the temporary files, so that
// no half-written file stays. Logs "patch file: " and the path for each file,
// "skip " and the path for each skipped, "removed " for what went out of
// the way.
class DiskArchiveWriter : public ArchiveFileSink
{
public:
    // folder: the install folder, the current folder when empty.
    explicit DiskArchiveWriter(std::string folder = std::string());
    ~DiskArchiveWriter() override;

    DiskArchiveWriter(const DiskArchiveWriter&) = delete;
    DiskArchiveWriter& operator=(const DiskArchiveWriter&) = delete;

    // The relative paths of the files the release lists: those a folder in
    // the way may hold and still go.
    void SetReleaseFiles(const std::vector<std::string>& paths);

    bool BeginFile(const std::string& path, std::uint64_t size, std::string& errorText) override;
    bool WriteFile(const char* data, std::size_t size, std::string& errorText) override;
    bool EndFile(std::string& errorText) override;
    bool Commit(std::string& errorText) override;
    void Discard() override;
    void Skip(const std::string& path) override;

    // Makes every folder of path (each text before a '/'); existing ones are
    // no error, other failures are logged as "CreateDirectory " and the
    // folder, and the walk goes on.
    static void CreateDirectoriesFor(const std::string& path);

    // Whether a file could not be written or moved since the last call, and
    // diskFull whether that was for the disk being full; clears both.
    bool TakeFailure(bool& diskFull);

private:
    struct Pending
    {
        std::string path;      // relative, as in the archive
        std::string temporary; // where its bytes are
    };
    struct MovedAside
    {
        std::string path;  // where it was
        std::string aside; // where it is now
        bool folder = false;
    };

    std::string Target(const std::string& path) const;
    // Whether the folder at relative path holds only folders and files the
    // release lists.
    bool HoldsOnlyReleaseFiles(const std::string& path) const;
    // Checks, before anything moves, that every file can take its place.
    bool CheckPlaces(std::string& errorText) const;
    bool MoveAside(const std::string& path, bool folder);
    void PutBack();
    bool Fail(const std::string& path, std::string& errorText);

    std::string folder;
    std::set<std::string> releaseFiles;
    std::vector<Pending> pending;
    std::vector<MovedAside> movedAside;
    int file = -1; // the temporary file being written
    bool failed = false;
    bool failedFull = false;
};

} // namespace Fm3
