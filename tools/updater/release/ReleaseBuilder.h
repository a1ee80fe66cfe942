#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Fm3
{

// One file of a release.
struct ReleaseEntry
{
    std::string hash; // 64 lower-case hex digits of the SHA-256 of its installed form
    std::string path; // relative to the game folder, '/' between folders
    bool changed = false;
    std::uint64_t size = 0;
};

// The release tool: compares the game folder with the hash list of the
// previous release and writes the new hash list, the patch archive, the
// install archives of at most about 3 MiB each and the plain text of the new
// version file.
//
// Hash list: one "hash path" line per file, ended by CR LF; the path is the
// whole rest of the line, blanks included. Archives, in the
// target folder: tag '_' [module '_'] "patch.gar" and "install_01.gar", ...
class ReleaseBuilder
{
public:
    // An install archive is closed once its files reach this many bytes.
    static constexpr std::uint64_t InstallChunkBytes = 3 * 1024 * 1024;

    // source and target end in '/' (or '\'); module may be empty.
    ReleaseBuilder(std::string source, std::string target, std::string tag, std::string url,
                   std::string module);

    // Builds the release. False with the error text set on the first
    // failure. A source folder that cannot be read, a target folder that
    // cannot be written and an old_version that is new_version are refused
    // before anything is written; the hash list and the version text are
    // written last, once every archive is. On success the keyed MD5 of
    // the new version file is given as 32 lower-case hex digits.
    bool Build(const std::string& oldHashes, const std::string& oldVersion, const std::string& newHashes,
               const std::string& newVersion, std::string& versionHash);

    // Whether a symbolic link in the game folder is released with what it
    // leads to (a link to a folder is never entered); without this the
    // release is refused and the error names the link.
    void SetFollowLinks(bool follow) { followLinks = follow; }

    const std::string& GetErrorText() const { return errorText; }
    // One line per file of the game folder or the old hash list that the
    // release leaves out because the updater keeps it for itself
    // (IsUpdaterOwnFile: its configuration, logs, journal, download,
    // program, temporary files), in the order met (after Build).
    const std::vector<std::string>& GetNotes() const { return notes; }
    // The files of the release in list order (after Build).
    const std::vector<ReleaseEntry>& GetEntries() const { return entries; }

    // The hash of a file as it lies installed: data files scrambled with
    // their relative path as key, programs as they are. False when the file
    // cannot be read.
    static bool InstalledHash(const std::string& file, const std::string& relativePath, std::string& hash,
                              std::uint64_t& size);

private:
    // Whether the source folder can be read, the target folder and the
    // folders of the new files written, and old_version read (into
    // oldText) and is not new_version; else the error text says which.
    bool CheckPlaces(const std::string& oldVersion, const std::string& newHashes,
                     const std::string& newVersion, std::string& oldText);
    bool ReadOldHashes(const std::string& file);
    void ScanSourceFolder(const std::string& prefix);
    // True unless path (relative to the game folder) is a symbolic link that
    // may not be followed: then the error text names it.
    bool MayRelease(const std::string& path);
    bool WriteHashList(const std::string& file);
    bool WritePacket(const std::string& packetName, const char* type,
                     const std::vector<const ReleaseEntry*>& files, std::string& versionText);
    // Writes the archive; the bytes written, 0 on failure.
    std::uint64_t WritePacketArchive(const std::string& archiveName,
                                     const std::vector<const ReleaseEntry*>& files);
    void Add(ReleaseEntry entry);
    // True, with a note the first time, when path is one of the updater's
    // own files, which no release may carry.
    bool LeaveOut(const std::string& path);

    std::string source, target, tag, url, module;
    std::vector<ReleaseEntry> entries;
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string> leftOut;
    std::vector<std::string> notes;
    std::string errorText;
    bool followLinks = false;
};

// The mode "release": builds the release the options name, prints
// "versionhash <new_version> <keyed MD5>" and puts any error into the
// updater's error text.
void BuildRelease();

} // namespace Fm3
