#include "tools/updater/version/UpdatePacket.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/version/VersionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace Fm3;

namespace
{

class PacketFiles : public UpdaterTest::UpdaterFolder
{
};

} // namespace

// The packet hash binds each file's path, size and content under the
// install folder, in the listed order: a file that is not there, or a
// folder in its place, gives a hash that no listing of files matches.
TEST_F(PacketFiles, HashBindsPathSizeAndContentOfTheFilesUnderTheFolder)
{
    const std::string install = folder + "/game";
    const std::string big(3 * 4096 + 5, 'x');
    ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((install + "/data").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(install + "/data/a.txt", "alpha"));
    ASSERT_TRUE(WriteFileText(install + "/data/big.bin", big));
    ASSERT_TRUE(WriteFileText(install + "/empty", ""));
    // The same name in the current folder, outside the install folder.
    ASSERT_EQ(::mkdir((folder + "/data").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(folder + "/data/a.txt", "other"));

    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        std::vector<VersionTest::InstalledFile> installed;
    };
    const Case cases[] = {
        {"no files", {}, {}},
        {"one file", {"data/a.txt"}, {{"data/a.txt", "alpha"}}},
        {"two files", {"data/a.txt", "data/big.bin"}, {{"data/a.txt", "alpha"}, {"data/big.bin", big}}},
        {"the order counts", {"data/big.bin", "data/a.txt"}, {{"data/big.bin", big}, {"data/a.txt", "alpha"}}},
        {"a file twice counts twice", {"data/a.txt", "data/a.txt"}, {{"data/a.txt", "alpha"}, {"data/a.txt", "alpha"}}},
        {"an empty file", {"empty"}, {{"empty", ""}}},
    };
    for (const Case& c : cases)
    {
        UpdatePacket packet;
        packet.files = c.files;
        const std::string expected = VersionTest::PacketHashHex(c.installed);
        EXPECT_EQ(packet.ComputeHashText(install), expected) << c.name;
        EXPECT_EQ(packet.ComputeHashText(install + "/"), expected) << c.name;
        packet.hash = expected;
        EXPECT_TRUE(packet.MatchesDisk(install)) << c.name;
    }
    EXPECT_NE(VersionTest::PacketHashHex({{"data/a.txt", "alpha"}, {"data/big.bin", big}}),
              VersionTest::PacketHashHex({{"data/big.bin", big}, {"data/a.txt", "alpha"}}));

    // Nothing matches a missing file or a folder: not the hash without it,
    // nor one with an empty file in its place.
    const struct
    {
        const char* name;
        std::vector<std::string> files;
    } unreadable[] = {{"a missing file", {"data/a.txt", "data/gone"}}, {"a folder", {"data/a.txt", "data"}}};
    for (const auto& c : unreadable)
    {
        UpdatePacket packet;
        packet.files = c.files;
        const std::string hash = packet.ComputeHashText(install);
        EXPECT_NE(hash, VersionTest::PacketHashHex({{"data/a.txt", "alpha"}})) << c.name;
        EXPECT_NE(hash, VersionTest::PacketHashHex({{"data/a.txt", "alpha"}, {c.files[1], ""}})) << c.name;
    }

    // Without a folder the current folder is read.
    UpdatePacket here;
    here.files = {"data/a.txt"};
    EXPECT_EQ(here.ComputeHashText(), VersionTest::PacketHashHex({{"data/a.txt", "other"}}));
}

TEST(UpdatePacketPath, OnlyRelativePathsUnderTheFolderAreSafe)
{
    struct Case
    {
        std::string path;
        bool safe;
    };
    const Case cases[] = {
        {"game.exe", true},   {"data/maps/a.map", true},
        {"a..b/c.d", true},   {".hidden/x", true},
        {"", false},          {"/etc/passwd", false},
        {"..", false},        {"../x", false},
        {"a/../../x", false}, {"a/..", false},
        {"a//b", false},      {"a/", false},
        {"a\\b", false},      {"C:x", false},
        {"a/b:c", false},     {std::string("a\0b", 3), false},
        {"fake\nforged", false}, {"a\rb", false},
        {"a\tb", false},     {"a\x1b[2J", false},
        {"a\x7f", false},    {"caf\xc3\xa9", true},
        // One file, one name: only the plain form.
        {".", false},         {"./a.txt", false},
        {"gui/./gui.xml", false}, {"a/.", false},
        {"...", true},        {".a/b.", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdatePacket::IsSafePath(c.path), c.safe) << c.path;
}
