#pragma once

#include "tools/packet/PacketArchive.h"

#include <string>
#include <vector>

namespace Fm3
{

class UpdatePublisher;

// Writes a release for the update host as the updater reads it: the packet
// archives (".gar", written by PacketArchiveWriter) and the plain text of the
// version file, and with a publisher its stored form beside it.
//
// Version text (lines end with CR LF): "MagicVersionFile", the updater's hash
// and address, the update number, the previous version file's name, an empty
// line, then per packet a header line of packet hash, address, archive size
// and type, one line per file, and an empty line. The packet hash is the
// PacketDigest of its files in their installed form.
class ReleaseWriter
{
public:
    // path: relative to the game folder, '/' between folders.
    using File = PacketFile;
    struct Packet
    {
        std::string archiveName; // the file name in the release folder
        bool patch = false;      // "patch", else "install"
        std::vector<File> files;
    };

    std::string updaterHash;    // 64 lower-case hex digits
    std::string updaterAddress; // host, optional ':' and port, path
    int updateNumber = 0;
    std::string previousFile;  // "" for a first release, else e.g. "41.txt.bin"
    std::string packetAddress; // the folder's address: host, optional ':' and port, path without the last '/'
    std::vector<Packet> packets;

    // Writes every archive into folder (made when missing), the version text
    // to folder/versionName and, with a publisher, its stored form to
    // folder/versionName + ".txt.bin". False when a file cannot be written.
    bool Write(const std::string& folder, const std::string& versionName,
               const UpdatePublisher* publisher) const;
    // The plain version text.
    std::string VersionText() const;

    // The raw data of an archive holding the files in order; empty when the
    // archive writer refuses them (a path or the data too long).
    static std::string RawArchive(const std::vector<File>& files);
    // The stored form of raw archive data under the archive's file name.
    static std::string StoreArchive(const std::string& archiveName, const std::string& raw);
    // A file as the updater installs it (MakeInstalledForm): data files
    // scrambled with their path as key, programs as they are.
    static std::string InstalledForm(const std::string& path, const std::string& bytes);
    // 64 lower-case hex digits: the PacketDigest of the files' installed
    // forms in their order (64 zeros for none).
    static std::string PacketHash(const std::vector<File>& files);
    // 64 lower-case hex digits of the SHA-256 of the bytes.
    static std::string HashHex(const std::string& bytes);
};

} // namespace Fm3
