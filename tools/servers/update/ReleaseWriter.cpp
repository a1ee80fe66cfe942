#include "tools/servers/update/ReleaseWriter.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "engine/foundation/codec/Sha256.h"
#include "tools/servers/ByteText.h"
#include "tools/servers/update/UpdatePublisher.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace Fm3
{

namespace
{

void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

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
    std::size_t directorySize = 5;
    for (const File& file : files)
        directorySize += 4 + file.path.size() + 1;
    std::string raw;
    std::size_t offset = directorySize;
    for (const File& file : files)
    {
        PutU32(raw, static_cast<std::uint32_t>(offset));
        raw += file.path;
        raw.push_back('\0');
        offset += file.bytes.size();
    }
    PutU32(raw, 0);
    raw.push_back('\0');
    for (const File& file : files)
        raw += file.bytes;
    return raw;
}

std::string ReleaseWriter::StoreArchive(const std::string& archiveName, const std::string& raw)
{
    // The packed form is '1', the u32 length and the bzip2 stream; the
    // archive is the same without the '1'.
    const ByteArray data = ToByteArray(raw);
    ByteArray packed;
    PackBytes(packed, data);
    if (packed.GetQuantity() < 1)
        return {};
    std::string stored(reinterpret_cast<const char*>(packed.GetArray()) + 1,
                       static_cast<std::size_t>(packed.GetQuantity() - 1));
    ScrambleData(String(archiveName.c_str()), stored.data(), static_cast<int>(stored.size()));
    return stored;
}

std::string ReleaseWriter::InstalledForm(const std::string& path, const std::string& bytes)
{
    const std::size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    if (::strcasecmp(extension.c_str(), ".exe") == 0 || ::strcasecmp(extension.c_str(), ".dll") == 0)
        return bytes;
    std::string installed = bytes;
    if (!installed.empty())
        ScrambleData(String(path.c_str()), installed.data(), static_cast<int>(installed.size()));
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
    std::uint8_t sum[Sha256::DigestSize] = {};
    for (const File& file : files)
    {
        const std::string installed = InstalledForm(file.path, file.bytes);
        std::uint8_t digest[Sha256::DigestSize];
        Sha256::Compute(digest, installed.data(), installed.size());
        for (int i = 0; i < Sha256::DigestSize; ++i)
            sum[i] ^= digest[i];
    }
    return Hex(sum);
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
    if (!publisher)
        return true;
    const std::string stored = publisher->Store(text);
    return !stored.empty() && WriteWhole(folder + "/" + versionName + ".txt.bin", stored);
}

} // namespace Fm3
