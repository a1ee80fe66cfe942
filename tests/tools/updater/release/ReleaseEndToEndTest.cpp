// End to end: two releases of a generated game folder built by the release
// tool and published on the loopback update host; installations brought up to
// date by the update worker and the packet installer.
#include "../engine/WorkerTestSupport.h"
#include "tools/updater/release/ReleaseTestSupport.h"

#include "tools/updater/packet/PacketInstaller.h"
#include "tools/updater/release/ReleaseBuilder.h"
#include "tools/updater/version/VersionFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace WorkerTest;
using ReleaseTest::GameFile;

namespace
{

// The game folder at release 40 and at 41, which changes a data file and the
// game, adds a file and deletes one.
std::vector<GameFile> GameAt(int release)
{
    std::vector<GameFile> files = {
        {"data/a.txt", "a at " + std::to_string(release) + "\n"},
        {"data/b.dat", ReleaseTest::Noise(1536 * 1024, 1)},
        {"data/c.dat", ReleaseTest::Noise(1536 * 1024, 2)},
        {"data/d.dat", ReleaseTest::Noise(1024 * 1024, 3)},
        {"game", "#!/bin/sh\necho " + std::to_string(release) + "\n", true},
        {"lib/x.so", ReleaseTest::Noise(3000, 4), true},
        {".svn/entries", "never released"},
    };
    if (release == 40)
        files.push_back({"data/gone.txt", "deleted later\n"});
    else
        files.push_back({"data/new/n.txt", "new\n"});
    return files;
}

class ReleaseEndToEnd : public WorkerFixture
{
protected:
    // Builds release number from its game folder into the host's release
    // folder and publishes its version file as the newest, 40 also as "40".
    void BuildAndPublish(int number)
    {
        const std::string game = folder + "/game" + std::to_string(number) + "/";
        ASSERT_TRUE(ReleaseTest::WriteGame(game, gameAt(number)));
        const std::string releases = host + ReleasePath + "/";
        ASSERT_TRUE(ReleaseTest::MakeFoldersFor(releases));
        const std::string seed = folder + "/seed";
        ASSERT_TRUE(WriteFileText(seed, "MagicVersionFile\r\n" + ReleaseWriter::HashHex(ownUpdater) + " " +
                                            address + UpdaterPath + "\r\n0\r\n\r\n\r\n"));
        const std::string name = number == 40 ? "40" : "_main";
        Fm3::ReleaseBuilder builder(game, releases, "r" + std::to_string(number), address + ReleasePath, "");
        std::string versionHash;
        ASSERT_TRUE(
            builder.Build(number == 40 ? "" : folder + "/40.hashes", number == 40 ? seed : releases + "40",
                          folder + "/" + std::to_string(number) + ".hashes", releases + name, versionHash))
            << builder.GetErrorText();
        const std::string stored = UpdateTest::SharedPublisher().Store(ReadFileText(releases + name));
        ASSERT_FALSE(stored.empty());
        ASSERT_TRUE(WriteFileText(releases + name + ".txt.bin", stored));
        // Until 41 is out, 40 is the newest too.
        if (number == 40)
        {
            ASSERT_TRUE(WriteFileText(releases + "_main.txt.bin", stored));
        }
    }

    // Runs a worker with the packet installer in the current folder to its
    // end; the paths it requested.
    std::vector<std::string> Update()
    {
        const std::size_t before = server->GetRequests().size();
        Fm3::UpdateWorker& updater = MakeWorker();
        Fm3::PacketInstaller installer;
        updater.SetPacketSaver(&installer);
        EXPECT_TRUE(RunUntil({1, 5, 8}, 60000));
        EXPECT_EQ(updater.GetState(), 8) << ErrorText();
        worker.reset();
        std::vector<std::string> paths = RequestedPaths();
        paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(before));
        return paths;
    }

    // The install chunks of a release in its version text.
    std::vector<std::string> InstallChunks(int number)
    {
        std::vector<std::string> paths;
        const std::string text = ReadFileText(host + ReleasePath + "/" + (number == 40 ? "40" : "_main"));
        for (const ReleaseTest::PacketLines& packet : ReleaseTest::PacketsOf(text))
        {
            if (packet.type == "install")
                paths.push_back(packet.address.substr(address.size()));
        }
        return paths;
    }

    // The game folder at each release.
    std::vector<GameFile> (*gameAt)(int) = GameAt;

    // Every file of the release's hash list lies in the current folder with
    // that hash, and a new evaluation of the newest version file finds no
    // packet missing.
    void ExpectInstalled(int number)
    {
        const std::vector<std::string> lines =
            ReleaseTest::CrLfLines(ReadFileText(folder + "/" + std::to_string(number) + ".hashes"));
        EXPECT_EQ(lines.size(), 7u);
        for (const std::string& line : lines)
        {
            const std::string path = line.substr(65);
            EXPECT_EQ(Fm3::DigestToHex(Fm3::Sha256File(path.c_str())).GetText(), line.substr(0, 64)) << path;
        }
        Fm3::VersionFile version;
        ASSERT_TRUE(version.Parse(ReadFileText(host + ReleasePath + (number == 40 ? "/40" : "/_main"))));
        EXPECT_TRUE(version.missing.empty());
        EXPECT_EQ(Update(), std::vector<std::string>{NewestPath});
    }
};

} // namespace

TEST_F(ReleaseEndToEnd, AnInstallationOfTheFirstReleaseUpdatesByPatchesAndAFreshOneGetsEveryChunk)
{
    // A fresh installation of release 40 gets its install chunks; its
    // patch holds nothing and is not fetched.
    BuildAndPublish(40);
    ASSERT_GE(InstallChunks(40).size(), 2u);
    std::vector<std::string> requested = Update();
    EXPECT_EQ(requested.size(), 1 + InstallChunks(40).size());
    for (const std::string& chunk : InstallChunks(40))
        EXPECT_NE(std::find(requested.begin(), requested.end(), chunk), requested.end()) << chunk;
    EXPECT_EQ(ReadFileText("game"), "#!/bin/sh\necho 40\n");
    EXPECT_FALSE(UpdaterTest::Exists(".svn"));

    // Release 41 published: the installation of 40 updates by the patch
    // alone.
    BuildAndPublish(41);
    EXPECT_EQ(Update(), (std::vector<std::string>{NewestPath, ReleasePath + "/40.txt.bin",
                                                  ReleasePath + "/r41_patch.gar"}));
    ExpectInstalled(41);
    EXPECT_EQ(ReadFileText("game"), "#!/bin/sh\necho 41\n");

    // A fresh installation of 41 gets every install chunk of it.
    const std::string fresh = folder + "/fresh";
    ASSERT_EQ(::mkdir(fresh.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(fresh.c_str()), 0);
    SetOptions("");
    requested = Update();
    for (const std::string& chunk : InstallChunks(41))
        EXPECT_NE(std::find(requested.begin(), requested.end(), chunk), requested.end()) << chunk;
    ExpectInstalled(41);
    EXPECT_FALSE(UpdaterTest::Exists("data/gone.txt"));
}

// Release 41 makes the file extras/thing a folder and the folder extras/box
// a file: the patch installs over the old release, the old file and the
// old folder (with the file of 40 in it) going in the same step.
TEST_F(ReleaseEndToEnd, AFileThatBecomesAFolderAndAFolderThatBecomesAFileInstall)
{
    gameAt = [](int release)
    {
        std::vector<GameFile> files = {{"data/a.txt", "a\n"}};
        if (release == 40)
        {
            files.push_back({"extras/thing", "a file at 40\n"});
            files.push_back({"extras/box/inner.txt", "in a folder at 40\n"});
        }
        else
        {
            files.push_back({"extras/thing/inner.txt", "in a folder at 41\n"});
            files.push_back({"extras/box", "a file at 41\n"});
        }
        return files;
    };
    BuildAndPublish(40);
    Update();
    EXPECT_EQ(ReadFileText("extras/thing"), ReleaseWriter::InstalledForm("extras/thing", "a file at 40\n"));

    BuildAndPublish(41);
    EXPECT_EQ(Update(), (std::vector<std::string>{NewestPath, ReleasePath + "/40.txt.bin",
                                                  ReleasePath + "/r41_patch.gar"}));
    EXPECT_EQ(ReadFileText("extras/thing/inner.txt"),
              ReleaseWriter::InstalledForm("extras/thing/inner.txt", "in a folder at 41\n"));
    EXPECT_EQ(ReadFileText("extras/box"), ReleaseWriter::InstalledForm("extras/box", "a file at 41\n"));
    const std::vector<std::string> lines = ReleaseTest::CrLfLines(ReadFileText(folder + "/41.hashes"));
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
    {
        const std::string path = line.substr(65);
        EXPECT_EQ(Fm3::DigestToHex(Fm3::Sha256File(path.c_str())).GetText(), line.substr(0, 64)) << path;
    }
    EXPECT_EQ(Update(), std::vector<std::string>{NewestPath});
    // Nothing moved aside or written on the way is left.
    EXPECT_EQ(std::system("test -z \"$(find . -name '*.updating')\""), 0);
}
