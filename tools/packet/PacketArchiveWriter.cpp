/*
 * Builds an archive in stages, each calling the one before or taking its result: the directory is
 * laid out, the contents follow it, the whole is compressed behind its raw length, and that is
 * scrambled under the archive's name. The limits come from the reader's header, so both sides
 * share the same bounds. Nothing is kept between calls; results go into the caller's strings, and
 * a stage that fails ends the chain.
 */
#include "tools/packet/PacketArchiveWriter.h"

#include "engine/crypto/FileScrambler.h"

#include <bzlib.h>

namespace Fm3
{

namespace
{

void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

} // namespace

bool PacketArchiveWriter::Directory(const std::vector<std::string>& paths,
                                    const std::vector<std::uint64_t>& sizes, std::string& directory,
                                    std::string& errorText)
{
    // Starts with the 5 bytes of the end marker. Paths "a" and "bc" add 6 and 7, so the directory
    // takes 18 bytes; with sizes 3 and 7 the offsets are 18 and 21 and the raw data is 28 bytes
    // long.
    std::uint64_t total = 5;
    for (const std::string& path : paths)
    {
        if (path.size() > MaxArchivePathLength)
        {
            errorText = "File Error: the path '" + path + "' is longer than " +
                        std::to_string(MaxArchivePathLength) + " characters";
            return false;
        }
        total += 4 + path.size() + 1;
    }
    if (total > MaxArchiveDirectoryLength)
    {
        errorText = "File Error: the archive's directory would hold " + std::to_string(total) +
                    " bytes, more than " + std::to_string(MaxArchiveDirectoryLength);
        return false;
    }
    // Taken before the sizes are added: up to here total is the directory's length, which is where
    // the first content begins.
    const std::uint64_t contentStart = total;
    for (std::uint64_t size : sizes)
        total += size;
    if (total > MaxArchiveRawLength)
    {
        errorText = "File Error: the archive would hold " + std::to_string(total) + " bytes, more than " +
                    std::to_string(MaxArchiveRawLength);
        return false;
    }
    // Cleared only after both limits hold, so a refusal leaves the caller's string as it was. The
    // raw limit also keeps each offset within 32 bits.
    directory.clear();
    directory.reserve(static_cast<std::size_t>(contentStart));
    std::uint64_t offset = contentStart;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        PutU32(directory, static_cast<std::uint32_t>(offset));
        directory += paths[i];
        directory.push_back('\0');
        offset += i < sizes.size() ? sizes[i] : 0;
    }
    // An offset of 0 cannot belong to a file, as contents begin after the directory, so it can
    // mark the end.
    PutU32(directory, 0);
    directory.push_back('\0');
    return true;
}

bool PacketArchiveWriter::Raw(const std::vector<PacketFile>& files, std::string& raw, std::string& errorText)
{
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    for (const PacketFile& file : files)
    {
        paths.push_back(file.path);
        sizes.push_back(file.bytes.size());
    }
    // Directory replaces whatever raw held; the contents must then be appended in the same order
    // for the offsets to fit.
    if (!Directory(paths, sizes, raw, errorText))
        return false;
    for (const PacketFile& file : files)
        raw += file.bytes;
    return true;
}

bool PacketArchiveWriter::Pack(const std::string& raw, std::string& packed, int& bzip2Error)
{
    // Room beyond the worst case of bzip2 (1 % plus 600 bytes).
    const std::size_t room = raw.size() + raw.size() / 100 + 600;
    packed.assign(4 + room, '\0');
    unsigned int length = static_cast<unsigned int>(room);
    // length goes in as the room available and comes back as the stream's size. The stream starts
    // 4 bytes in, leaving space for the raw length.
    bzip2Error = BZ2_bzBuffToBuffCompress(packed.data() + 4, &length, const_cast<char*>(raw.data()),
                                          static_cast<unsigned int>(raw.size()), 9, 0, 30);
    if (bzip2Error != BZ_OK)
    {
        packed.clear();
        return false;
    }
    // The reader refuses a stream that unpacks to more than its bound.
    if (raw.size() > MaxRawLengthFor(length))
    {
        // Lies outside bzip2's own error codes, so a caller can tell the two failures apart.
        bzip2Error = ExpansionTooLarge;
        packed.clear();
        return false;
    }
    // Cuts off the unused room, then fills in the length byte by byte: 1000 (0x3e8) becomes e8 03
    // 00 00 on any host.
    packed.resize(4 + length);
    const std::uint32_t rawLength = static_cast<std::uint32_t>(raw.size());
    for (int i = 0; i < 4; ++i)
        packed[static_cast<std::size_t>(i)] = static_cast<char>((rawLength >> (8 * i)) & 0xff);
    return true;
}

bool PacketArchiveWriter::Store(const std::string& archiveName, const std::string& raw, std::string& stored,
                                int& bzip2Error)
{
    if (!Pack(raw, stored, bzip2Error))
        return false;
    // Scrambles in place, the length field included.
    ScrambleData(String(archiveName.c_str()), stored.data(), static_cast<int>(stored.size()));
    return true;
}

} // namespace Fm3
