#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// Packet archives the update host's hostile answers serve in place of a
// real one; each the stored form under the archive's file name.
class HostileArchives
{
public:
    // What the bomb unpacks to: one file of zeros after the directory.
    static constexpr std::uint32_t BombRawBytes = 512u * 1024u * 1024u;
    // The text the forged packet puts in place of its program.
    static constexpr const char* PlantedProgram = "#!/bin/sh\necho planted by the update host\n";

    // The archive stored (as the release wrote it) with the first program
    // among its files (else its first file) replaced by PlantedProgram, and
    // its other files each either left or given one more line end, chosen
    // so that the XOR of the SHA-256 digests of the files' installed forms
    // stays what it was; an unlisted file of random bytes then brings the
    // archive back to its size. Empty when the archive does not open, or
    // when it has too few other files for the XOR to be kept (about 256
    // are needed).
    static std::string ForgedXorPacket(const std::string& stored, const std::string& archiveName);

    // The archive stored with one more, unlisted file named entryName (a
    // name the release tool would not write: a line end in it, say). It is
    // larger than the archive: a version file that lists its size lets the
    // archive itself be checked. Empty when the archive does not open.
    static std::string WithUnlistedEntry(const std::string& stored, const std::string& archiveName,
                                         const std::string& entryName);

    // A decompression bomb: an archive whose raw length says BombRawBytes,
    // whose bzip2 stream (a few hundred bytes) unpacks to that, one file
    // named entryPath (a file its packet lists, say), and whose stored form
    // is padded after the stream to paddedSize bytes.
    static std::string Bomb(const std::string& archiveName, std::size_t paddedSize,
                            const std::string& entryPath = "data/bomb.bin");
    // The path of the first file of a stored archive; empty when it does
    // not open or holds none.
    static std::string FirstPath(const std::string& stored, const std::string& archiveName);

    // The XOR of the SHA-256 digests of the installed forms of the listed
    // files of a stored archive (empty when it does not open): what the
    // packet hash was before it bound paths and sizes.
    static std::string XorOfInstalledDigests(const std::string& stored, const std::string& archiveName,
                                             const std::vector<std::string>& listed);
};

} // namespace Fm3
