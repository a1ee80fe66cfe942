/*
 * Checks ReleaseWriter against results the tests build on their own: the raw archive layout, the
 * stored archive, the packet hash, and the files that Write leaves on disk. Small helpers form
 * little-endian numbers, digests and hex text, so expected bytes are put together here and not
 * taken from the writer. One shared list of files feeds all the tests, and its order matters,
 * since both the archive and the hash follow it. Scrambling is the exception: the helper calls
 * ScrambleData itself, so those checks pin the key and what gets scrambled, not the cipher.
 */
#include "UpdateTestSupport.h"

#include "tools/servers/update/ReleaseWriter.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

using namespace Fm3;
using namespace UpdateTest;

namespace
{

// Lowest byte first whatever the host's byte order: 67 becomes 43 00 00 00 in hex.
std::string Le32(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

// Returns the 32 raw digest bytes, not hex. The length is passed explicitly because a digest may
// contain zero bytes, which would otherwise end the string early.
std::string Sha256Of(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes)
    {
        // The cast keeps bytes from 0x80 up positive; with a signed char the shift would give a
        // negative index. High digit first, so 0xab gives "ab".
        text.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        text.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return text;
}

// Takes the bytes by value and changes that copy in place, so the length stays the same. Applying
// it again with the same key restores the input, which the stored archive test relies on.
std::string Scrambled(const std::string& key, std::string bytes)
{
    ScrambleData(String(key.c_str()), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// The empty file must still get a directory entry, and the 5000 equal bytes give bzip2 something
// to compress.
const std::vector<ReleaseWriter::File> Files = {
    {"data/a.txt", "alpha text\n"},
    {"game.exe", "MZ program"},
    {"empty.dat", ""},
    {"gui/Fonts/B.PNG", std::string(5000, 'b')},
};

} // namespace

TEST(ReleaseWriter, RawArchiveIsTheDirectoryTheEndMarkerAndTheContents)
{
    // Directory: 4 + 10 + 1, 4 + 8 + 1, 4 + 9 + 1, 4 + 15 + 1, end marker 5.
    const std::uint32_t first = 15 + 13 + 14 + 20 + 5;
    // The directory takes 67 bytes, so the contents start at 67, 78, 88 and 88: the empty file
    // shares its offset with the one after it. Offsets count from the start of the archive.
    const std::string expected = Le32(first) + "data/a.txt" + '\0' + Le32(first + 11) + "game.exe" + '\0' +
                                 Le32(first + 21) + "empty.dat" + '\0' + Le32(first + 21) +
                                 "gui/Fonts/B.PNG" + '\0' + Le32(0) + '\0' + "alpha text\n" + "MZ program" +
                                 std::string(5000, 'b');
    EXPECT_EQ(ReleaseWriter::RawArchive(Files), expected);
    // With no files just the end marker remains, five zero bytes.
    EXPECT_EQ(ReleaseWriter::RawArchive({}), Le32(0) + '\0');
}

TEST(ReleaseWriter, StoredArchiveIsTheLengthAndABzip2StreamScrambledWithItsName)
{
    const std::string raw = ReleaseWriter::RawArchive(Files);
    const std::string stored = ReleaseWriter::StoreArchive("rel_patch.gar", raw);
    const std::string plain = Scrambled("rel_patch.gar", stored);
    // Stops here if the text is too short, as the next checks read the four length bytes and the
    // four bytes of the bzip2 signature.
    ASSERT_GT(plain.size(), 8u);
    EXPECT_EQ(Little32(plain, 0), raw.size());
    EXPECT_EQ(plain.substr(4, 4), "BZh9");
    std::string opened;
    ASSERT_TRUE(OpenArchive("rel_patch.gar", stored, opened));
    EXPECT_EQ(opened, raw);
    // The key is the archive's name: another name does not open it.
    EXPECT_FALSE(OpenArchive("rel_install_01.gar", stored, opened));
}

TEST(ReleaseWriter, PacketHashBindsPathSizeAndDigestOfEachInstalledFormInOrder)
{
    // Data files count scrambled with their path, programs and libraries as
    // they are (the extension in any case).
    EXPECT_EQ(ReleaseWriter::InstalledForm("data/a.txt", "alpha text\n"),
              Scrambled("data/a.txt", "alpha text\n"));
    // The check above would also pass if scrambling did nothing; this one rules that out.
    EXPECT_NE(ReleaseWriter::InstalledForm("data/a.txt", "alpha text\n"), "alpha text\n");
    EXPECT_EQ(ReleaseWriter::InstalledForm("game.exe", "MZ program"), "MZ program");
    EXPECT_EQ(ReleaseWriter::InstalledForm("bin/X.DLL", "library"), "library");
    // A path that is merely "exe", without a dot, counts as data.
    EXPECT_NE(ReleaseWriter::InstalledForm("exe", "not a program"), "not a program");
    for (const char* program : {"game", "tools/updater", "lib/libfm.so"})
        EXPECT_EQ(ReleaseWriter::InstalledForm(program, "ELF program"), "ELF program") << program;

    // SHA-256 over each file's u32 path length, path, u64 size and the
    // SHA-256 of its installed form, little-endian, in order.
    std::string record;
    for (const ReleaseWriter::File& file : Files)
    {
        const bool program = file.path == "game.exe";
        const std::string installed = program ? file.bytes : Scrambled(file.path, file.bytes);
        for (int i = 0; i < 4; ++i)
            record += static_cast<char>((file.path.size() >> (8 * i)) & 0xff);
        record += file.path;
        // Widened to 64 bits first, because shifts go up to 56 and would be undefined on a 32-bit
        // size. The entry for data/a.txt is 4 + 10 + 8 + 32 = 54 bytes.
        for (int i = 0; i < 8; ++i)
            record += static_cast<char>((static_cast<std::uint64_t>(installed.size()) >> (8 * i)) & 0xff);
        record += Sha256Of(installed);
    }
    EXPECT_EQ(ReleaseWriter::PacketHash(Files), HexOf(Sha256Of(record)));
    std::vector<ReleaseWriter::File> reversed(Files.rbegin(), Files.rend());
    EXPECT_NE(ReleaseWriter::PacketHash(reversed), ReleaseWriter::PacketHash(Files));
    // No files gives 64 zeros, not the SHA-256 of empty input.
    EXPECT_EQ(ReleaseWriter::PacketHash({}), std::string(64, '0'));
    EXPECT_EQ(ReleaseWriter::HashHex("abc"), HexOf(Sha256Of("abc")));
}

TEST(ReleaseWriter, WritesArchivesVersionTextAndItsStoredForm)
{
    const std::string root = MakeTempDirectory("release-");
    ASSERT_FALSE(root.empty());
    ReleaseWriter release;
    release.updaterHash = std::string(64, 'c');
    release.updaterAddress = "127.0.0.1:8001/alpha/updater";
    release.updateNumber = 42;
    release.previousFile = "41.txt.bin";
    release.packetAddress = "127.0.0.1:8001/alpha/live/de";
    // The flag selects the word after the size in the version text: true gives "patch", false
    // "install".
    release.packets = {{"rel_patch.gar", true, {Files[0]}},
                       {"rel_install_01.gar", false, {Files[1], Files[3]}}};
    const std::string folder = root + "/alpha/live/de";
    // The test creates nothing below root, so Write has to make the nested folders itself.
    ASSERT_TRUE(release.Write(folder, "_main", &SharedPublisher()));

    const std::string patch = ReadFileText(folder + "/rel_patch.gar");
    const std::string install = ReadFileText(folder + "/rel_install_01.gar");
    std::string raw;
    ASSERT_TRUE(OpenArchive("rel_patch.gar", patch, raw));
    EXPECT_EQ(raw, ReleaseWriter::RawArchive({Files[0]}));
    ASSERT_TRUE(OpenArchive("rel_install_01.gar", install, raw));
    EXPECT_EQ(raw, ReleaseWriter::RawArchive({Files[1], Files[3]}));

    // Sizes are those of the stored archives as read from disk, while the hashes cover the
    // installed files. An empty line closes the header and each packet.
    const std::string expected =
        "MagicVersionFile\r\n" + std::string(64, 'c') +
        " 127.0.0.1:8001/alpha/updater\r\n42\r\n41.txt.bin\r\n\r\n" + ReleaseWriter::PacketHash({Files[0]}) +
        " 127.0.0.1:8001/alpha/live/de/rel_patch.gar " + std::to_string(patch.size()) +
        " patch\r\ndata/a.txt\r\n\r\n" + ReleaseWriter::PacketHash({Files[1], Files[3]}) +
        " 127.0.0.1:8001/alpha/live/de/rel_install_01.gar " + std::to_string(install.size()) +
        " install\r\ngame.exe\r\ngui/Fonts/B.PNG\r\n\r\n";
    EXPECT_EQ(release.VersionText(), expected);
    EXPECT_EQ(ReadFileText(folder + "/_main"), expected);
    EXPECT_EQ(VersionTextOf(SharedPublisher().GetPublicKeyText(), ReadFileText(folder + "/_main.txt.bin")),
              expected);

    // A first release: number 0, no previous file, no packets.
    ReleaseWriter first;
    first.updaterHash = std::string(64, '0');
    first.updaterAddress = "h/u";
    // The line for the previous file stays, empty, so the header keeps its number of lines.
    EXPECT_EQ(first.VersionText(), "MagicVersionFile\r\n" + std::string(64, '0') + " h/u\r\n0\r\n\r\n\r\n");
    // Without a publisher only the plain text is written.
    ASSERT_TRUE(first.Write(root + "/plain", "0", nullptr));
    EXPECT_EQ(ReadFileText(root + "/plain/0"), first.VersionText());
    struct stat status
    {
    };
    // A nonzero result from stat means the stored form is absent.
    EXPECT_NE(::stat((root + "/plain/0.txt.bin").c_str(), &status), 0);
}
