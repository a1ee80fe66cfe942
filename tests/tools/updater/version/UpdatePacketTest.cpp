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

// The packet hash is the XOR of its files' digests under the install folder:
// a file that is not there adds nothing, an empty file adds the digest of no
// bytes, and a folder's name opens but fails to read (32 zero bytes).
TEST_F(PacketFiles, HashIsTheXorOfTheFilesUnderTheFolder)
{
    const std::string install = folder + "/game";
    ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((install + "/data").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(install + "/data/a.txt", "alpha"));
    ASSERT_TRUE(WriteFileText(install + "/data/big.bin", std::string(3 * 4096 + 5, 'x')));
    ASSERT_TRUE(WriteFileText(install + "/empty", ""));
    // The same name in the current folder, outside the install folder.
    ASSERT_EQ(::mkdir((folder + "/data").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileText(folder + "/data/a.txt", "other"));

    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> contents;
    };
    const Case cases[] = {
        {"no files", {}, {}},
        {"one file", {"data/a.txt"}, {"alpha"}},
        {"two files", {"data/a.txt", "data/big.bin"}, {"alpha", std::string(3 * 4096 + 5, 'x')}},
        {"a file twice cancels", {"data/a.txt", "data/a.txt"}, {"alpha", "alpha"}},
        {"a missing file adds nothing", {"data/a.txt", "data/gone"}, {"alpha"}},
        {"an empty file adds the digest of no bytes", {"empty"}, {""}},
        {"a folder adds nothing", {"data", "data/a.txt"}, {"alpha"}},
    };
    for (const Case& c : cases)
    {
        UpdatePacket packet;
        packet.files = c.files;
        const std::string expected = VersionTest::XorDigestHex(c.contents);
        EXPECT_EQ(packet.ComputeHashText(install), expected) << c.name;
        EXPECT_EQ(packet.ComputeHashText(install + "/"), expected) << c.name;
        packet.hash = expected;
        EXPECT_TRUE(packet.MatchesDisk(install)) << c.name;
    }

    // Without a folder the current folder is read.
    UpdatePacket here;
    here.files = {"data/a.txt"};
    EXPECT_EQ(here.ComputeHashText(), VersionTest::XorDigestHex({"other"}));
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdatePacket::IsSafePath(c.path), c.safe) << c.path;
}
