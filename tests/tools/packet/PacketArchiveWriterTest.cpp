// The archive writer: the raw data it lays out, the stored form, and what it
// refuses to write because the reader would refuse it.
#include "PacketTestSupport.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketArchiveWriter.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

// PutU32 as an expression, for joining expected bytes: 33 gives 21 00 00 00.
std::string Le32(std::uint32_t value)
{
    std::string bytes;
    PacketTest::PutU32(bytes, value);
    return bytes;
}

TEST(PacketArchiveWriter, RawDataIsTheDirectoryTheEndMarkerAndTheContents)
{
    std::string raw, error;
    ASSERT_TRUE(PacketArchiveWriter::Raw({{"a/b.txt", "bee"}, {"e", ""}, {"c.exe", "MZ"}}, raw, error));
    // Directory: 4 + 7 + 1, 4 + 1 + 1, 4 + 5 + 1, end marker 5.
    const std::uint32_t first = 12 + 6 + 10 + 5;
    // The contents start at 33 and "bee" takes three bytes, so both the empty file and c.exe have
    // offset 36; an empty file shares the offset of the next one. The NULs are added as characters
    // because a literal would stop at them.
    EXPECT_EQ(raw, Le32(first) + "a/b.txt" + '\0' + Le32(first + 3) + "e" + '\0' + Le32(first + 3) + "c.exe" +
                       '\0' + Le32(0) + '\0' + "beeMZ");
    ASSERT_TRUE(PacketArchiveWriter::Raw({}, raw, error));
    // The string still held the archive above, so equality shows that Raw replaces its output and
    // does not append.
    EXPECT_EQ(raw, Le32(0) + '\0');
    EXPECT_FALSE(PacketArchiveWriter::Raw({{std::string(123, 'p'), ""}}, raw, error));
    EXPECT_EQ(error, "File Error: the path '" + std::string(123, 'p') + "' is longer than 122 characters");
}

TEST(PacketArchiveWriter, StoredFormIsThePackedFormScrambledWithTheArchiveName)
{
    const std::string raw = PacketTest::RawArchive({{"data/a.txt", "alpha\n"}});
    std::string packed, stored;
    // Starts at a value other than 0, so the check below proves that Pack sets it.
    int bzip2Error = -1;
    ASSERT_TRUE(PacketArchiveWriter::Pack(raw, packed, bzip2Error));
    EXPECT_EQ(bzip2Error, 0);
    // The length stays readable in front of the stream, here 26: 15 for the entry, 5 for the end
    // marker, 6 of contents. The 9 is bzip2's largest block size.
    EXPECT_EQ(packed.substr(0, 8), Le32(static_cast<std::uint32_t>(raw.size())) + "BZh9");
    ASSERT_TRUE(PacketArchiveWriter::Store("r_patch.gar", raw, stored, bzip2Error));
    // Scrambling again with the same key undoes it. The whole buffer goes in, so the length prefix
    // is scrambled too.
    ScrambleData(String("r_patch.gar"), stored.data(), static_cast<int>(stored.size()));
    EXPECT_EQ(stored, packed);
}

TEST(PacketArchiveWriter, RefusesRawDataOrADirectoryOverTheirCapsAndPathsOverTheLimit)
{
    const std::vector<std::string> paths = {"a", "bb"};
    // 18 bytes: the end marker, then an offset, a path and a NUL for each entry.
    const std::uint64_t directorySize = 5 + (4 + 1 + 1) + (4 + 2 + 1);
    // Widened to 64 bits so that the sums around the cap cannot wrap.
    const std::uint64_t cap = std::uint64_t{MaxArchiveRawLength};
    std::string directory, error;
    // 18 + 1 + (cap - 19) is exactly the cap; the call below has one byte more. Directory takes
    // sizes, not contents, so no buffer of that size is needed.
    ASSERT_TRUE(PacketArchiveWriter::Directory(paths, {1, cap - directorySize - 1}, directory, error))
        << error;
    EXPECT_EQ(directory.size(), directorySize);
    EXPECT_FALSE(PacketArchiveWriter::Directory(paths, {1, cap - directorySize}, directory, error));
    EXPECT_EQ(error, "File Error: the archive would hold " + std::to_string(cap + 1) + " bytes, more than " +
                         std::to_string(cap));
    EXPECT_TRUE(PacketArchiveWriter::Directory({std::string(122, 'p')}, {0}, directory, error));
    EXPECT_FALSE(PacketArchiveWriter::Directory({std::string(123, 'p')}, {0}, directory, error));

    // The directory, which the reader holds whole, has a cap of its own:
    // entries of 100 bytes each (a path of 95), up to it and one more.
    const std::uint64_t fitting = (MaxArchiveDirectoryLength - 5) / 100;
    std::vector<std::string> many;
    for (std::uint64_t i = 0; i < fitting; ++i)
    {
        std::string path = std::to_string(i);
        // The number in front makes each path different, and the padding brings it to 95
        // characters.
        many.push_back(path + std::string(95 - path.size(), 'p'));
    }
    // All sizes are 0, so the directory alone decides the outcome.
    EXPECT_TRUE(PacketArchiveWriter::Directory(many, std::vector<std::uint64_t>(many.size(), 0), directory, error))
        << error;
    many.push_back(std::string(95, 'q'));
    EXPECT_FALSE(PacketArchiveWriter::Directory(many, std::vector<std::uint64_t>(many.size(), 0), directory, error));
    // Searching backwards from position 0 tests for a prefix; the byte counts after it are left
    // open.
    EXPECT_EQ(error.rfind("File Error: the archive's directory would hold ", 0), 0u) << error;
}

} // namespace
