#pragma once

#include "engine/foundation/codec/Sha256.h"
#include "tools/packet/PacketArchive.h"
#include "tools/updater/engine/UpdateFailure.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Fm3
{

// Streams the files of an archive into the install folder as they are
// unpacked: each file goes to a temporary file in the install folder itself
// (MakeTemporaryFile), and only when the whole archive holds do they take
// their places, all or none (CommitJournal: a failure, or a kill followed by
// the next start, puts back every file moved). Programs get their execute
// bits (0755), data files 0644.
//
// With SetHeldCommit the archive's commit only keeps its files ready: the
// files of several archives (a chain of patches) are then put in place
// together by CommitHeld, once their result was checked, or dropped by
// DropHeld. A later archive's file replaces an earlier one's of the same
// path; two archives of one version file must not give one path different
// contents.
//
// Where a file of the packet needs a folder that is a file on disk (a file
// of the old release that became a folder), or lies where a folder is (a
// folder that became a file), the file or folder in the way goes in the same
// commit. Only what the release lists goes (SetReleaseFiles): a file that it
// lists, a folder that holds nothing but folders and files it lists.
// Anything else (a player's own file, a link, also one to a folder) makes
// the commit fail before anything was moved, with "fail file update", the
// path and a line that says why (in the log too). A failure removes the temporary
// files, so that no half-written file stays. Logs "patch file: " and the
// path for each file, "skip " and the path for each skipped, "removed " for
// what went out of the way.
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
    // Files that go at the next commit of the held files: those an earlier
    // release listed and the one installed whole does not. They go before
    // any folder that holds them goes aside for a file.
    void SetRemovedFiles(const std::vector<std::string>& paths);
    // Whether Commit only holds the archive's files for CommitHeld.
    void SetHeldCommit(bool held) { holding = held; }
    // The update number of the version file the next archive is of: its
    // files must agree with those held from the same file.
    void SetSourceNumber(std::int64_t number) { sourceNumber = number; }

    bool BeginFile(const std::string& path, std::uint64_t size, std::string& errorText) override;
    bool WriteFile(const char* data, std::size_t size, std::string& errorText) override;
    bool EndFile(std::string& errorText) override;
    bool Commit(std::string& errorText) override;
    void Discard() override;
    void Skip(const std::string& path) override;

    // Puts every held file in place, all or none. False with errorText
    // appended to on failure.
    bool CommitHeld(std::string& errorText);
    // Drops the held files whose paths are not among paths (logged "skip "
    // and the path).
    void KeepOnly(const std::vector<std::string>& paths);
    // Drops the held files.
    void DropHeld();
    // Where the held file of a relative path lies; empty when none is held.
    std::string HeldFile(const std::string& path) const;

    // Whether the last failure was a full disk (in GetFolder).
    bool WasDiskFull() const { return diskFull; }
    // Why the last commit found a file that cannot take its place (a
    // NoPlace failure); no failure after any other end.
    const UpdateFailure& GetPlaceFailure() const { return placeFailure; }
    // Whether a failed commit could not put back what it had moved: the
    // install folder is then half of one release and half of another until
    // the next start undoes it.
    bool IsHalfDone() const { return halfDone; }
    // The install folder, absolute.
    std::string GetFolder() const;

    // Makes every folder of path (each text before a '/'); existing ones are
    // no error, other failures are logged as "CreateDirectory " and the
    // folder, and the walk goes on.
    static void CreateDirectoriesFor(const std::string& path);

private:
    struct Pending
    {
        std::string path;      // relative, as in the archive
        std::string temporary; // relative to the folder: where its bytes are
        std::string digest;    // the SHA-256 of its bytes, once written
    };
    struct Held
    {
        std::string temporary;
        std::string digest;
        std::int64_t source = -1;
    };

    std::string Target(const std::string& path) const;
    // Whether the folder at relative path holds only folders and files the
    // release lists.
    bool HoldsOnlyReleaseFiles(const std::string& path) const;
    // Checks, before anything moves, that every file can take its place.
    bool CheckPlaces(std::string& errorText);
    // A free name beside relative path for what goes aside.
    std::string AsideName(const std::string& path) const;
    bool Fail(std::string path, std::string& errorText);
    // The failure text of a step that failed with error at path.
    void AddFailure(const std::string& path, int error, std::string& errorText);

    std::string folder;
    std::set<std::string> releaseFiles;
    std::vector<std::string> removedFiles;
    std::vector<Pending> pending;
    std::map<std::string, Held> held;
    bool holding = false;
    std::int64_t sourceNumber = -1;
    bool diskFull = false;
    UpdateFailure placeFailure;
    bool halfDone = false;
    int file = -1; // the temporary file being written
    Sha256 hash;   // of the file being written
};

} // namespace Fm3
