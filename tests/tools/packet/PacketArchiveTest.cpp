/*
 * Runs the archive reader on archives built in memory and checks its verdict, its error text and
 * what reaches the writer. RawArchive lays out a directory and contents, Descrambled packs them,
 * and Extract gives the reader a fresh RecordingWriter whose record the tests compare. Archives
 * are spoilt at two levels: raw data is changed before packing, so that the stream stays valid and
 * the directory is at fault, or the packed bytes are altered afterwards. The rule behind the
 * refusals is all or nothing: a refused archive leaves the writer's call count at zero.
 */
#include "PacketTestSupport.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketArchiveWriter.h"

#include <gtest/gtest.h>

#include <bzlib.h>

using namespace PacketTest;

namespace
{

using Files = std::vector<std::pair<std::string, std::string>>;

// Works on its own copy, since bytes comes by value and ScrambleData changes the buffer in place.
// With a file's path as key it gives the installed bytes expected of a data file; with an
// unrelated key it spoils a good archive's BZh mark.
std::string Scrambled(const std::string& key, std::string bytes)
{
    Fm3::ScrambleData(Fm3::String(key.c_str()), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Replaces the four length bytes at the front and leaves the bzip2 stream alone, so the stated
// length and the stream disagree. The archive must hold at least those four bytes.
std::string WithStatedLength(std::string archive, std::uint32_t stated)
{
    std::string head;
    // PutU32 appends, low byte first, so head has to start empty: 47 gives the bytes 2f 00 00 00.
    PutU32(head, stated);
    return archive.replace(0, 4, head);
}

// What one run of the reader leaves behind. The writer copies paths and contents into strings, so
// a result can still be compared when the archive passed in was a temporary.
struct Extracted
{
    bool ok = false;
    std::string errorText;
    RecordingWriter writer;
};

// Without a packet there is no listing to choose by: every file is handed over and none is
// skipped.
Extracted Extract(const std::string& archive, const Fm3::PacketListing* packet = nullptr)
{
    Extracted result;
    result.ok =
        Fm3::ExtractPacketArchive(archive.data(), archive.size(), result.errorText, packet, result.writer);
    return result;
}

TEST(PacketArchive, HandsEveryFileOverInItsInstalledForm)
{
    // A path of exactly the permitted length: the 5 characters of "data/" and the limit less 5.
    const std::string longName = "data/" + std::string(Fm3::MaxArchivePathLength - 5, 'n');
    const Files files = {{"data/a.txt", "alpha\n"},
                         {"game.exe", "MZ program"},
                         {"empty.txt", ""},
                         {"x.so", "ELF library"},
                         {longName, "long"}};
    const Extracted result = Extract(Descrambled(RawArchive(files)));
    ASSERT_TRUE(result.ok) << result.errorText;
    EXPECT_EQ(result.errorText, "");
    // Data files are expected scrambled, each with its own path as key, and programs and libraries
    // as they were packed. The empty file must still appear, in its place in the archive's order.
    const Files expected = {{"data/a.txt", Scrambled("data/a.txt", "alpha\n")},
                            {"game.exe", "MZ program"},
                            {"empty.txt", ""},
                            {"x.so", "ELF library"},
                            {longName, Scrambled(longName, "long")}};
    EXPECT_EQ(result.writer.written, expected);
    EXPECT_TRUE(result.writer.skipped.empty());

    // Raw data beyond the first megabyte of room, as install chunks hold.
    std::string big(5u << 19, '\0');
    // Fills 2,621,440 bytes with changing values; a long run of one value could unpack beyond the
    // ratio allowed for its packed size.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919u) >> 5);
    // The small file behind the big one shows that an offset beyond 2.5 MiB still leads to the
    // right bytes. Neither name gets its contents scrambled, so both compare directly.
    const Extracted large = Extract(Descrambled(RawArchive({{"x.dll", big}, {"y.so", "after"}})));
    ASSERT_TRUE(large.ok) << large.errorText;
    EXPECT_EQ(large.writer.written, (Files{{"x.dll", big}, {"y.so", "after"}}));

    // The end marker alone is an archive without files.
    const Extracted none = Extract(Descrambled(RawArchive({})));
    EXPECT_TRUE(none.ok) << none.errorText;
    // Success without files is still one call, with an empty list; zero calls would mean a
    // refusal.
    EXPECT_EQ(none.writer.calls, 1);
    EXPECT_TRUE(none.writer.written.empty());
}

// Archives that must be refused before anything is handed to the writer.
TEST(PacketArchive, RefusesBrokenArchivesWithoutWritingAnything)
{
    const std::string good = Descrambled(RawArchive({{"data/a.txt", "alpha\n"}, {"data/b.txt", "beta\n"}}));
    // The same two files unpacked, 46 bytes: 35 of directory, then 6 and 5 of contents. The stored
    // offsets are therefore 35 and 41.
    std::string raw = RawArchive({{"data/a.txt", "alpha\n"}, {"data/b.txt", "beta\n"}});
    // Overwrites bytes in a copy of raw without changing its length, then packs the copy. The
    // stream and its stated length stay right, so just the directory check can object.
    const auto edited = [&raw](std::size_t at, const std::string& bytes)
    {
        std::string copy = raw;
        return Descrambled(copy.replace(at, bytes.size(), bytes));
    };
    std::string offset;
    const auto u32 = [](std::uint32_t value)
    {
        std::string bytes;
        PutU32(bytes, value);
        return bytes;
    };
    // Directory: {4 + "data/a.txt\0"} at 0, {4 + "data/b.txt\0"} at 15, end marker at 30, contents at 35.
    std::string flipped = good;
    // Inverting a byte always changes it, whatever its value was.
    flipped[flipped.size() / 2] = static_cast<char>(~flipped[flipped.size() / 2]);
    std::string withoutNul;
    // The offset 21 is the whole length, 4 + 17, so it is a possible directory end; the missing
    // NUL is the fault.
    PutU32(withoutNul, 4 + 17);
    withoutNul += "data/unterminated";
    // A directory beyond its cap: its first offset, and as much data.
    // (Noise, so that the writer packs it: zeros unpack beyond its ratio.)
    std::string hugeDirectory = u32(Fm3::MaxArchiveDirectoryLength + 1) + "a";
    // Added as a character of its own, because a NUL inside a literal would end the text appended.
    hugeDirectory += '\0';
    // Stops at one byte over the cap, the very length stated in the first offset. The offset thus
    // lies within the data, and the cap is what refuses it.
    for (std::uint32_t seed = 3; hugeDirectory.size() <= Fm3::MaxArchiveDirectoryLength;)
    {
        // The multiplication wraps at 32 bits by design, and the top byte is used as noise. The
        // fixed seed gives the same archive on each run.
        seed = seed * 1103515245u + 12345u;
        hugeDirectory += static_cast<char>(seed >> 24);
    }
    std::string nameTooLong;
    // The offset is the correct one, 133: 4 for itself, 124 for the name with its NUL, 5 for the
    // end marker. That leaves the name's length as the only fault.
    PutU32(nameTooLong, static_cast<std::uint32_t>(4 + 124 + 5));
    nameTooLong += std::string(123, 'n') + std::string(1, '\0') + u32(0) + std::string(1, '\0') + "x";

    // The first offset also states where the directory ends, here 35. So 34 and 36 are both wrong,
    // 4 would end it within the first entry, and 20 within the second, whose name starts at 19.
    // The second offset may be neither below the first (34 is) nor beyond the 46 bytes (47 is).
    const struct
    {
        const char* name;
        std::string archive;
        // The numbers are bzip2's own results: -4 is a data error, -7 an unexpected end, -8 a full
        // output buffer. Stating 47 for 46 bytes leaves the output one short when the stream ends
        // (-7); stating 45 leaves no room for the last byte (-8).
        const char* error;
    } cases[] = {
        {"no bytes", "", "Bad Archive Header"},
        {"seven bytes", good.substr(0, 7), "Bad Archive Header"},
        {"stream without BZh", Scrambled("wrong key", good), "Bad Magic Bytes"},
        {"raw length above the cap", WithStatedLength(good, Fm3::MaxArchiveRawLength + 1),
         "Bad Archive Header"},
        {"raw length one more than the stream holds",
         WithStatedLength(good, static_cast<std::uint32_t>(raw.size() + 1)), "Decompression Error -7"},
        {"raw length one less than the stream holds",
         WithStatedLength(good, static_cast<std::uint32_t>(raw.size() - 1)), "Decompression Error -8"},
        {"damaged stream", flipped, "Decompression Error -4"},
        {"bytes after the stream", good + std::string(16, '\0'), "Decompression Error -4"},
        // Refused before unpacking: unpacked, the stream would end short (-7).
        {"raw length beyond what the stream may unpack to",
         WithStatedLength(good, static_cast<std::uint32_t>(Fm3::MaxRawLengthFor(good.size() - 4) + 1)),
         "Bad Archive Header"},
        {"stream cut short", good.substr(0, good.size() - 10), "Decompression Error -7"},
        {"raw data shorter than an end marker", Descrambled(std::string(4, '\0')), "Bad Archive Header"},
        {"name running to the end without NUL", Descrambled(withoutNul), "Bad Archive Header"},
        {"name of 123 characters", Descrambled(nameTooLong), "Bad Archive Header"},
        {"directory beyond its cap", Descrambled(hugeDirectory), "Bad Archive Header"},
        {"first offset before the directory's end", edited(0, u32(34)), "Bad Archive Header"},
        {"first offset inside its own entry", edited(0, u32(4)), "Bad Archive Header"},
        {"first offset after the directory's end", edited(0, u32(36)), "Bad Archive Header"},
        {"offsets decreasing", edited(15, u32(34)), "Bad Archive Header"},
        {"offset beyond the data", edited(15, u32(static_cast<std::uint32_t>(raw.size() + 1))),
         "Bad Archive Header"},
        {"name reaching into the contents", edited(0, u32(20)), "Bad Archive Header"},
        {"end marker without its NUL", edited(34, "x"), "Bad Archive Header"},
        {"parent folder", Descrambled(RawArchive({{"../x", "escaped"}})), "Bad Archive Header"},
        {"absolute", Descrambled(RawArchive({{"/abs", "escaped"}})), "Bad Archive Header"},
        {"climbing", Descrambled(RawArchive({{"a/../../x", "escaped"}})), "Bad Archive Header"},
        {"parent at the end", Descrambled(RawArchive({{"a/..", "escaped"}})), "Bad Archive Header"},
        {"backslash", Descrambled(RawArchive({{"a\\b", "escaped"}})), "Bad Archive Header"},
        {"drive", Descrambled(RawArchive({{"C:x", "escaped"}})), "Bad Archive Header"},
        {"empty component", Descrambled(RawArchive({{"a//b", "escaped"}})), "Bad Archive Header"},
        {"trailing slash", Descrambled(RawArchive({{"a/", "escaped"}})), "Bad Archive Header"},
        {"line end", Descrambled(RawArchive({{"fake\nforged log line", "x"}})), "Bad Archive Header"},
        {"escape character", Descrambled(RawArchive({{"a\x1b[2J", "x"}})), "Bad Archive Header"},
        {"delete character", Descrambled(RawArchive({{"a\x7f", "x"}})), "Bad Archive Header"},
        {"a file twice", Descrambled(RawArchive({{"a.txt", "one"}, {"a.txt", "two"}})), "Bad Archive Header"},
        {"a safe file before an escaping one", Descrambled(RawArchive({{"a.txt", "one"}, {"../b", "two"}})),
         "Bad Archive Header"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Each row gets a new writer and an empty error text, so nothing carries over from the row
        // before.
        const Extracted result = Extract(row.archive);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorText, row.error);
        // This matters most for the last row: a.txt is valid and comes before ../b, so the whole
        // directory has to be checked before the first file is handed over.
        EXPECT_EQ(result.writer.calls, 0);
        EXPECT_TRUE(result.writer.skipped.empty());
    }
}

TEST(PacketArchive, ArchiveCutAtAnyByteIsRefused)
{
    const std::string archive =
        Descrambled(RawArchive({{"data/a.txt", std::string(3000, 'a')}, {"b.exe", "b"}}));
    // Stops one short of the full length, which would be accepted. The error text depends on where
    // the cut falls, so just the refusal and the untouched writer are checked.
    for (std::size_t length = 0; length < archive.size(); ++length)
    {
        const Extracted result = Extract(archive.substr(0, length));
        EXPECT_FALSE(result.ok) << length;
        EXPECT_EQ(result.writer.calls, 0) << length;
    }
}

// A packet of the version file: its files and their packet hash.
Fm3::PacketListing PacketOf(const std::vector<Fm3::PacketFile>& files)
{
    Fm3::PacketListing packet;
    // The hash depends on the order of files as well as their contents, so the listing below has
    // to keep the same order.
    packet.hash = Fm3::PacketHash(files);
    for (const Fm3::PacketFile& file : files)
        packet.files.push_back(file.path);
    return packet;
}

TEST(PacketArchive, WithAPacketInstallsOnlyItsFilesWhenTheirHashMatches)
{
    // The unlisted file sits between the two listed ones, so leaving it out must not disturb the
    // file after it.
    const std::string archive =
        Descrambled(RawArchive({{"data/a.txt", "alpha\n"}, {"extra.txt", "not listed"}, {"game.exe", "MZ"}}));
    const Fm3::PacketListing packet = PacketOf({{"data/a.txt", "alpha\n"}, {"game.exe", "MZ"}});
    const Extracted result = Extract(archive, &packet);
    ASSERT_TRUE(result.ok) << result.errorText;
    EXPECT_EQ(result.writer.written,
              (Files{{"data/a.txt", Scrambled("data/a.txt", "alpha\n")}, {"game.exe", "MZ"}}));
    // An unlisted file is no error: it is reported through Skip and does not count towards the
    // packet hash.
    EXPECT_EQ(result.writer.skipped, std::vector<std::string>{"extra.txt"});

    Fm3::PacketListing wrongHash = packet;
    // Swaps in a different digit whatever the first one was, so the hash is sure to differ and
    // keeps its length.
    wrongHash.hash[0] = wrongHash.hash[0] == '0' ? '1' : '0';
    // Borrowing a program's name makes the hash cover the plain bytes of the data file. With the
    // true names put back below, the listing matches the archive and only the hash is wrong, which
    // shows that the hash is taken over the installed, scrambled form.
    Fm3::PacketListing notScrambled = PacketOf({{"data/a.txt.exe", "alpha\n"}, {"game.exe", "MZ"}});
    notScrambled.files = packet.files;
    // The empty file would add no contents, yet its absence has to be noticed by name.
    Fm3::PacketListing missing =
        PacketOf({{"data/a.txt", "alpha\n"}, {"game.exe", "MZ"}, {"data/c.txt", ""}});
    Fm3::PacketListing caseDiffers = packet;
    // The hash is left as it was, so this row also shows that a missing name is what gets
    // reported, not a hash mismatch.
    caseDiffers.files[1] = "Game.exe";
    const struct
    {
        const char* name;
        // A reference, so the listings above must outlive the table.
        const Fm3::PacketListing& packet;
        const char* error;
    } refused[] = {
        {"hash differs", wrongHash, "Bad Packet Hash"},
        {"data file hashed as it is", notScrambled, "Bad Packet Hash"},
        {"listed file missing, even an empty one", missing, "Missing Packet File\ndata/c.txt"},
        {"names match case-sensitively", caseDiffers, "Missing Packet File\nGame.exe"},
    };
    for (const auto& row : refused)
    {
        SCOPED_TRACE(row.name);
        const Extracted failed = Extract(archive, &row.packet);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.errorText, row.error);
        EXPECT_EQ(failed.writer.calls, 0);
        EXPECT_TRUE(failed.writer.skipped.empty());
    }

    // Two listed files with their contents swapped keep the XOR of their
    // digests, but not the packet hash; the order of the listing counts,
    // not that of the archive.
    const Fm3::PacketListing programs = PacketOf({{"a.exe", "one"}, {"b.exe", "two"}});
    const Extracted swapped = Extract(Descrambled(RawArchive({{"a.exe", "two"}, {"b.exe", "one"}})), &programs);
    EXPECT_FALSE(swapped.ok);
    EXPECT_EQ(swapped.errorText, "Bad Packet Hash");
    EXPECT_EQ(swapped.writer.calls, 0);
    // Each name keeps its own contents here and only the archive's order differs, so the hash
    // still matches.
    const Extracted reordered = Extract(Descrambled(RawArchive({{"b.exe", "two"}, {"a.exe", "one"}})), &programs);
    EXPECT_TRUE(reordered.ok) << reordered.errorText;

    // A listed file twice in the archive is refused even though its two
    // digests would cancel out.
    const std::string twice =
        Descrambled(RawArchive({{"data/a.txt", "alpha\n"}, {"game.exe", "MZ"}, {"game.exe", "MZ"}}));
    const Extracted doubled = Extract(twice, &packet);
    EXPECT_FALSE(doubled.ok);
    EXPECT_EQ(doubled.writer.calls, 0);
}

// A decompression bomb: a small stream of zeros that states, and unpacks
// to, far more than its size allows is refused before it is unpacked. Zeros
// within the allowance unpack; the writer refuses to make what the reader
// would refuse.
TEST(PacketArchive, ABombIsRefusedBeforeItIsUnpacked)
{
    // Calls bzip2 directly because Pack refuses such data. The file is laid out empty and the
    // zeros are appended behind the directory: an entry stores an offset but no length, so the
    // last file runs to the end of the raw data and takes them all.
    const auto zerosArchive = [](std::uint32_t zeros)
    {
        std::string raw = RawArchive({{"data/zeros.bin", ""}});
        raw.append(zeros, '\0');
        // Far smaller than the input, which is enough only because zeros pack so well; other data
        // would not fit.
        std::string packed(raw.size() / 100 + 1000, '\0');
        // Carries the buffer's capacity into the call and the stream's length out of it, hence the
        // resize below.
        unsigned int length = static_cast<unsigned int>(packed.size());
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &length, raw.data(), static_cast<unsigned int>(raw.size()),
                                           9, 0, 30),
                  BZ_OK);
        packed.resize(length);
        std::string archive;
        PutU32(archive, static_cast<std::uint32_t>(raw.size()));
        return archive + packed;
    };
    // 64 MiB of zeros in under 1000 bytes, the length prefix included.
    const std::string bomb = zerosArchive(64u << 20);
    EXPECT_LT(bomb.size(), 1000u);
    const Extracted refused = Extract(bomb);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorText, "Bad Archive Header");
    EXPECT_EQ(refused.writer.calls, 0);

    const Extracted allowed = Extract(zerosArchive(1u << 19));
    ASSERT_TRUE(allowed.ok) << allowed.errorText;
    ASSERT_EQ(allowed.writer.written.size(), 1u);
    // Only the size is compared, 524,288 bytes, since a file under data/ arrives scrambled;
    // scrambling in place keeps the length.
    EXPECT_EQ(allowed.writer.written[0].second.size(), 1u << 19);

    std::string packed;
    int bzip2Error = 0;
    EXPECT_FALSE(Fm3::PacketArchiveWriter::Pack(RawArchive({{"data/zeros.bin", std::string(8u << 20, '\0')}}),
                                                packed, bzip2Error));
    // The writer reports its own refusal through the same variable as bzip2's results.
    EXPECT_EQ(bzip2Error, Fm3::PacketArchiveWriter::ExpansionTooLarge);
}

TEST(PacketArchive, WriterFailureIsTheResult)
{
    // Extract makes its own writer, so the reader is called directly here to have one that fails
    // from the start.
    Extracted result;
    result.writer.fail = true;
    const std::string archive = Descrambled(RawArchive({{"a.txt", "a"}}));
    EXPECT_FALSE(
        Fm3::ExtractPacketArchive(archive.data(), archive.size(), result.errorText, nullptr, result.writer));
    // The writer appends its text to an empty string, so equality shows that the reader adds
    // nothing of its own.
    EXPECT_EQ(result.errorText, "cannot write");
}

} // namespace
