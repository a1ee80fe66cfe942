/*
 * Turns lists of files into stored packet archives and the version text that announces them, and
 * writes both to disk. Write stores the packets first and the version text after them, so a failed
 * archive write returns before a version naming it is put down. VersionText builds each archive
 * again to learn its stored size, going through the same RawArchive and StoreArchive calls as
 * Write. Both of those turn a refusal by the archive writer into an empty string.
 */
#include "tools/servers/update/ReleaseWriter.h"

#include "engine/foundation/codec/Sha256.h"
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketArchiveWriter.h"
#include "tools/servers/update/UpdatePublisher.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace Fm3
{

namespace
{

std::string Hex(const std::uint8_t* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < Sha256::DigestSize; ++i)
    {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return text;
}

// Makes each prefix that ends at a '/' and then the whole: "a/b" makes "a", then "a/b". Starting
// at 1 keeps the leading '/' of an absolute path from giving an empty name.
bool MakeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at)
    {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write; its result counts because
    // buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && written;
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string ReleaseWriter::RawArchive(const std::vector<File>& files)
{
    std::string raw, errorText;
    return PacketArchiveWriter::Raw(files, raw, errorText) ? raw : std::string();
}

std::string ReleaseWriter::StoreArchive(const std::string& archiveName, const std::string& raw)
{
    std::string stored;
    int bzip2Error = 0;
    return PacketArchiveWriter::Store(archiveName, raw, stored, bzip2Error) ? stored : std::string();
}

std::string ReleaseWriter::InstalledForm(const std::string& path, const std::string& bytes)
{
    std::string installed = bytes;
    // Works in place on the copy, so the caller's bytes stay as they were and the length cannot
    // change.
    MakeInstalledForm(path, installed.data(), installed.size());
    return installed;
}

std::string ReleaseWriter::HashHex(const std::string& bytes)
{
    std::uint8_t digest[Sha256::DigestSize];
    Sha256::Compute(digest, bytes.data(), bytes.size());
    return Hex(digest);
}

std::string ReleaseWriter::PacketHash(const std::vector<File>& files)
{
    // Without the Fm3:: the name would find this member and call itself forever.
    return Fm3::PacketHash(files);
}

std::string ReleaseWriter::VersionText() const
{
    std::string text = "MagicVersionFile\r\n" + updaterHash + " " + updaterAddress + "\r\n" +
                       std::to_string(updateNumber) + "\r\n" + previousFile + "\r\n\r\n";
    for (const Packet& packet : packets)
    {
        const std::size_t size = StoreArchive(packet.archiveName, RawArchive(packet.files)).size();
        text += PacketHash(packet.files) + " " + packetAddress + "/" + packet.archiveName + " " +
                std::to_string(size) + " " + (packet.patch ? "patch" : "install") + "\r\n";
        for (const File& file : packet.files)
            text += file.path + "\r\n";
        text += "\r\n";
    }
    return text;
}

bool ReleaseWriter::Write(const std::string& folder, const std::string& versionName,
                          const UpdatePublisher* publisher) const
{
    if (!MakeFolders(folder))
        return false;
    for (const Packet& packet : packets)
    {
        if (!WriteWhole(folder + "/" + NameOf(packet.archiveName),
                        StoreArchive(packet.archiveName, RawArchive(packet.files))))
            return false;
    }
    const std::string text = VersionText();
    if (!WriteWhole(folder + "/" + versionName, text))
        return false;
    // Without a publisher the plain text is enough; with one, an empty stored form makes the
    // result false although the archives and plain text are already written.
    if (!publisher)
        return true;
    const std::string stored = publisher->Store(text);
    return !stored.empty() && WriteWhole(folder + "/" + versionName + ".txt.bin", stored);
}

} // namespace Fm3
