#include "../packet/PacketTestSupport.h"
#include "WorkerTestSupport.h"

#include "tools/updater/engine/AcceptedUpdate.h"

#include <ostream>

using namespace WorkerTest;

namespace
{

using Fm3::UpdateHostile;

enum class Target
{
    Version, // the newest version file
    Updater, // the updater file, a newer one published
    Packet,  // the patch of release 42, the installation at 41
    Walked,  // the version file of release 41 that the walk back asks for, the installation at 40
};

struct HostileCase
{
    UpdateHostile mode;
    Target target;
    int state;         // the state the run ends in
    const char* error; // the error text begins with it; the url follows "data.\n"
    // The kind the window tells the player; None where the error text is
    // one of the window's table.
    Fm3::UpdateFailureKind failure = Fm3::UpdateFailureKind::None;
};

constexpr Fm3::UpdateFailureKind Damaged = Fm3::UpdateFailureKind::DamagedData;
constexpr Fm3::UpdateFailureKind Offline = Fm3::UpdateFailureKind::NoConnection;

const char* const TooMuch = "Couldn't download URL: too much data.\n";

// The hostile answers of the update host that reach the worker (those inside
// packet archives are the installation's).
const HostileCase HostileCases[] = {
    {UpdateHostile::UpdaterHashMismatch, Target::Version, 9, "fail down updater"},
    {UpdateHostile::TamperedPacket, Target::Updater, 9, "fail down updater"},
    {UpdateHostile::OversizedBody, Target::Updater, 9, "fail down updater"},
    {UpdateHostile::EndlessBody, Target::Updater, 9, TooMuch, Damaged},
    {UpdateHostile::OversizedBody, Target::Version, 9, TooMuch, Damaged},
    {UpdateHostile::EndlessBody, Target::Version, 9, TooMuch, Damaged},
    {UpdateHostile::OversizedBody, Target::Packet, 9, TooMuch, Damaged},
    {UpdateHostile::EndlessBody, Target::Packet, 9, TooMuch, Damaged},
    {UpdateHostile::ReplayedOlderVersion, Target::Version, 9, "Refused version file", Damaged},
    {UpdateHostile::SelfNamedPrevious, Target::Version, 9, "Bad version chain", Damaged},
    // Release 40's genuine file for 41's: the patch of 41 would be skipped.
    {UpdateHostile::SkippedRelease, Target::Walked, 9,
     "Bad version chain: update 41 was asked for, update 40 came", Damaged},
    // The genuine newest file of the test branch, numbered 50: its packets
    // lie in another folder.
    {UpdateHostile::OtherBranch, Target::Version, 9,
     "Refused version file: packet r50_patch.gar of update 50 lies outside /alpha/live/de/", Damaged},
    {UpdateHostile::DroppedConnection, Target::Version, 1, "no data", Offline},
    {UpdateHostile::SlowBody, Target::Version, 8, ""},
    {UpdateHostile::SlowBody, Target::Packet, 8, ""},
    // Given up at once (no retry), the updater offline.
    {UpdateHostile::SilentHost, Target::Version, 1, "no connection", Offline},
    {UpdateHostile::SilentHost, Target::Packet, 1, "no connection", Offline},
    {UpdateHostile::TrickleBody, Target::Version, 1, "no connection", Offline},
    {UpdateHostile::TrickleBody, Target::Packet, 1, "no connection", Offline},
    // Above the floor, without a length or an end: given up once the most
    // the file may have would have come at the whole transfer's rate; a
    // packet is cut off at its listed size before.
    {UpdateHostile::EndlessTrickle, Target::Version, 1, "no connection", Offline},
    {UpdateHostile::EndlessTrickle, Target::Updater, 1, "no connection", Offline},
    {UpdateHostile::EndlessTrickle, Target::Packet, 9, TooMuch, Damaged},
};

// The worker's patience, shortened: a second of silence, or less than 100
// bytes a second over a second (the slow body sends about 640), or longer
// than 2 s and a second for each 64 MiB the answer states or may have (the
// endless trickle's version file 2 s, its updater 3 s).
const Fm3::UpdateWorker::Patience ShortPatience{1000, 1000, 100, 2000, 64 << 20};

const char* TargetName(Target target)
{
    switch (target)
    {
        case Target::Version:
            return "Version";
        case Target::Updater:
            return "Updater";
        case Target::Walked:
            return "WalkedBack";
        default:
            return "Packet";
    }
}

std::string NameOf(const HostileCase& hostile)
{
    for (const Fm3::UpdateHostileCase& row : Fm3::UpdateHostileTable)
        if (row.mode == hostile.mode)
            return std::string(row.name) + "At" + TargetName(hostile.target);
    return "Unknown";
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info)
{
    return NameOf(info.param);
}

void PrintTo(const HostileCase& hostile, std::ostream* out)
{
    *out << NameOf(hostile);
}

class HostileTest : public WorkerFixture, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileTest, EndsAsExpectedWithNothingWrittenOrStarted)
{
    const HostileCase& hostile = GetParam();
    const std::string newUpdater = "a newer updater\n";
    Releases(hostile.target == Target::Updater ? ReleaseWriter::HashHex(newUpdater) : std::string());
    ASSERT_TRUE(WriteFileText(host + UpdaterPath, newUpdater));
    if (hostile.mode == UpdateHostile::OtherBranch)
        Release(50, std::string(), "test");
    InstallRelease(hostile.target == Target::Walked ? 40
                   : hostile.target == Target::Packet || hostile.mode == UpdateHostile::SelfNamedPrevious
                       ? 41
                       : 42);
    if (hostile.mode == UpdateHostile::ReplayedOlderVersion)
    {
        ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", NewestPath, 42));
        SetOptions(" -acceptedupdate " + NewestPath + "=42");
    }
    const std::string path = hostile.target == Target::Version   ? NewestPath
                             : hostile.target == Target::Updater ? UpdaterPath
                             : hostile.target == Target::Walked  ? ReleasePath + "/41.txt.bin"
                                                                 : ReleasePath + "/r42_patch.gar";
    server->SetHostile(path, hostile.mode);
    const std::string configBefore = ReadFileText("config.bin");

    Fm3::UpdateWorker& updater = MakeWorker();
    updater.SetPatience(ShortPatience);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil({1, 5, 8}, 60000));
    ASSERT_EQ(updater.GetState(), hostile.state) << ErrorText();
    if ((hostile.mode == UpdateHostile::SilentHost || hostile.mode == UpdateHostile::TrickleBody ||
         hostile.mode == UpdateHostile::EndlessTrickle) &&
        hostile.state == 1)
    {
        // Given up after the patience, not after minutes; not retried.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(Fm3::Updater().failureCount, 0);
        EXPECT_EQ(LogCount("offline"), 1);
        const char* const reason = hostile.mode == UpdateHostile::SilentHost    ? "no answer from "
                                   : hostile.mode == UpdateHostile::TrickleBody ? "too slow: "
                                                                                : "too long: ";
        EXPECT_EQ(LogCount(reason + updater.GetUrl()), 1) << Log();
    }
    EXPECT_EQ(ErrorText().compare(0, std::strlen(hostile.error), hostile.error), 0) << ErrorText();
    EXPECT_EQ(updater.GetFailure().kind, hostile.failure) << ErrorText();
    if (std::string(hostile.error) == TooMuch)
    {
        EXPECT_EQ(ErrorText(), TooMuch + updater.GetUrl());
    }
    if (hostile.state == 8)
        return;
    EXPECT_TRUE(saver.names.empty());
    EXPECT_TRUE(FolderFiles().empty());
    if (hostile.target == Target::Walked)
    {
        // Left at release 40.
        for (const ReleaseWriter::File& file : FilesAt(40))
            EXPECT_EQ(ReadFileText(file.path), ReleaseWriter::InstalledForm(file.path, file.bytes));
    }
    EXPECT_EQ(ReadFileText("config.bin"), configBefore);
    EXPECT_EQ(Fm3::Updater().programToStart.GetLength(), 0);
    // An endless body is cut off near its limit.
    EXPECT_LT(server->GetEndlessBytesSent(), Fm3::UpdateWorker::UpdaterLimit + (16 << 20));
    if (hostile.target == Target::Version)
    {
        EXPECT_LT(server->GetEndlessBytesSent(), 16 << 20);
    }
    if (hostile.mode == UpdateHostile::ReplayedOlderVersion)
    {
        EXPECT_EQ(server->GetRequests().size(), 1u);
    }
    if (hostile.mode == UpdateHostile::SelfNamedPrevious)
    {
        EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath, NewestPath}));
    }
}

INSTANTIATE_TEST_SUITE_P(UpdateHost, HostileTest, ::testing::ValuesIn(HostileCases), CaseName);

// ------------------------------------------------ version files that do not open

class UnopenedVersionTest : public WorkerFixture
{
};

TEST_F(UnopenedVersionTest, WrongKeyOrDamagedStoredFileIsAnUnzipError)
{
    Releases();
    InstallRelease(42);
    const std::string stored = ReadFileText(host + NewestPath);
    static const Fm3::UpdatePublisher other;
    ASSERT_TRUE(other.IsReady());
    Fm3::UpdateKey otherKey;
    ASSERT_EQ(Fm3::LoadUpdateKey(other.GetPublicKeyText().c_str(), otherKey), 0);

    std::string damaged = stored;
    for (std::size_t at = 0; at < damaged.size(); at += 7)
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    struct
    {
        const char* name;
        std::string body;
        bool otherKey;
    } const cases[] = {
        {"wrong key", stored, true},
        {"damaged blocks", damaged, false},
        {"last block cut short", stored.substr(0, stored.size() - 50), false},
        {"one byte", "x", false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteFileText(host + NewestPath, row.body));
        Fm3::UpdateWorker& updater = MakeWorker();
        if (row.otherKey)
            updater.UseKey(otherKey);
        ASSERT_TRUE(RunUntil());
        EXPECT_EQ(updater.GetState(), 9);
        EXPECT_EQ(ErrorText(), "unzip error");
        EXPECT_TRUE(FolderFiles().empty());
    }
}

TEST_F(UnopenedVersionTest, EmptyBodyIsNoDataDecrypted)
{
    Releases();
    ASSERT_TRUE(WriteFileText(host + NewestPath, ""));
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "no data decrypted");
}

// ------------------------------------------------ what a run counts as done

class DoneTest : public WorkerFixture
{
};

// A packet that is said to be saved but leaves the disk short of the newest
// release is an error, and nothing is recorded.
TEST_F(DoneTest, ARunWhoseDiskDoesNotMatchTheNewestReleaseIsAnError)
{
    Releases();
    InstallRelease(41);
    saver.dropSilently = true;
    const std::string configBefore = ReadFileText("config.bin");
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "The installed files do not match update 42: packet r42_patch.gar");
    EXPECT_EQ(saver.names, std::vector<std::string>{"r42_patch.gar"});
    EXPECT_EQ(ReadFileText("config.bin"), configBefore);
}

// Two genuine signed releases numbered 41 on the host, and the walk back is
// given the other one: the chain 40 -> other 41 -> 42 is unpacked, but its
// result is checked against 42's list before anything takes its place. One
// that changes a file 42 lists and does not patch leaves the install folder
// as it was; one that only adds files (a plugin library among 300 others)
// installs 42, without any file 42 does not list.
TEST_F(DoneTest, TwoSignedFilesOfOneNumberLeaveTheInstallFolderAsItWas)
{
    for (const bool changesAListedFile : {true, false})
    {
        SCOPED_TRACE(changesAListedFile ? "the other 41 changes b.txt" : "the other 41 only adds files");
        Releases();
        ::system("rm -rf data plugins");
        InstallRelease(40);
        ReleaseWriter other;
        other.updaterHash = ReleaseWriter::HashHex(ownUpdater);
        other.updaterAddress = address + UpdaterPath;
        other.updateNumber = 41;
        other.previousFile = "40.txt.bin";
        other.packetAddress = address + ReleasePath;
        std::vector<ReleaseWriter::File> files = {{"plugins/helper.so", "planted by the host\n"},
                                                  {"data/a.txt", "a at 41\n"}};
        if (changesAListedFile)
            files.push_back({"data/b.txt", "b of the other 41\n"});
        for (int i = 0; i < 300; ++i)
            files.push_back({"data/t" + std::to_string(i) + ".txt", "text " + std::to_string(i) + "\n"});
        other.packets = {{"s41_patch.gar", true, files}};
        // Signed with the same key, in place of the genuine 41.
        ASSERT_TRUE(other.Write(host + ReleasePath, "41", &UpdateTest::SharedPublisher()));
        const std::vector<std::string> before = PacketTest::Tree(".");
        const std::string b = ReadFileText("data/b.txt");
        const std::string configBefore = ReadFileText("config.bin");

        Fm3::UpdateWorker& updater = MakeWorker();
        ASSERT_TRUE(RunUntil());
        EXPECT_EQ(saver.names, (std::vector<std::string>{"s41_patch.gar", "r42_patch.gar"}));
        EXPECT_FALSE(UpdaterTest::Exists("plugins/helper.so"));
        EXPECT_FALSE(UpdaterTest::Exists("data/t0.txt"));
        if (changesAListedFile)
        {
            EXPECT_EQ(updater.GetState(), 9);
            EXPECT_EQ(ErrorText(), "The installed files do not match update 42: packet r42_install_01.gar");
            EXPECT_EQ(updater.GetFailure().kind, Fm3::UpdateFailureKind::DamagedData);
            EXPECT_EQ(PacketTest::Tree("."), before);
            EXPECT_EQ(ReadFileText("data/b.txt"), b);
            EXPECT_EQ(ReadFileText("data/a.txt"), ReleaseWriter::InstalledForm("data/a.txt", "a at 40\n"));
            EXPECT_EQ(ReadFileText("config.bin"), configBefore);
        }
        else
        {
            EXPECT_EQ(updater.GetState(), 8) << ErrorText();
            for (const ReleaseWriter::File& file : FilesAt(42))
                EXPECT_EQ(ReadFileText(file.path), ReleaseWriter::InstalledForm(file.path, file.bytes));
        }
        saver.names.clear();
    }
}

// A local version file of a release the disk cannot reach without the walk
// back installs nothing, names nothing as done and says why; the headless
// check of the same folder counts the missing packet.
TEST_F(DoneTest, ALocalVersionFileTheDiskCannotBeBroughtToIsAnError)
{
    Releases();
    InstallRelease(40);
    const std::string configBefore = ReadFileText("config.bin");
    Fm3::Updater().local = Fm3::String((host + ReleasePath + "/_main").c_str());
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "The local version file names update 42, which the installed files do not match "
                           "(packet r42_patch.gar), and a local run fetches no older version file to patch "
                           "them from");
    EXPECT_TRUE(saver.names.empty());
    EXPECT_TRUE(server->GetRequests().empty());
    EXPECT_EQ(ReadFileText("config.bin"), configBefore);

    Fm3::Updater().interactive = false;
    Fm3::UpdateWorker& check = MakeWorker();
    ASSERT_TRUE(RunUntil({3}));
    EXPECT_EQ(check.GetState(), 3) << ErrorText();
    EXPECT_EQ(check.GetPacketCount(), 1);
}

// The number accepted on another branch keeps no release of this one out,
// nor does a run of this one change it.
TEST_F(DoneTest, TheNumberAcceptedForAnotherVersionPathDoesNotCount)
{
    Releases();
    InstallRelease(41);
    const std::string testPath = "/alpha/test/de/_main.txt.bin";
    SetOptions(" -acceptedupdate " + testPath + "=50");
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", testPath, 50));
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    Fm3::String text;
    ASSERT_TRUE(Fm3::ReadUpdaterConfig("config.bin", text));
    Fm3::CommandLine recorded((std::string("x ") + text.GetText()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded, NewestPath), 42);
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded, testPath), 50);
}

} // namespace
