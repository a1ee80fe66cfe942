/*
 * Runs the update worker end to end against a local update host and checks what it asked for,
 * saved, reported and recorded. A test first sets the shared Fm3::Updater() fields and options,
 * writes releases into the host folder and puts one of them in place as installed; MakeWorker
 * comes after that, because the worker starts from this state. RunUntil then drives it to a
 * resting state, and the checks read the worker, the server's request list and the saver. In these
 * runs 8 is reached when everything is installed, 9 comes with an error text, 3 and 4 are where
 * headless checks stop, and 5 follows a saved new updater.
 */
#include "WorkerTestSupport.h"

#include "tools/updater/engine/AcceptedUpdate.h"

#include <sys/stat.h>

using namespace WorkerTest;

namespace
{

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own.
class UpdateWorkerTest : public WorkerFixture
{
};

// ------------------------------------------------------------ the chain

TEST_F(UpdateWorkerTest, InstallationAtAnOlderReleaseWalksBackToItAndFetchesThePatchesOldestFirst)
{
    Releases();
    // Two releases behind the newest: 42 leads back to 41 and 41 to 40, where the walk ends
    // because 40 is what is installed.
    InstallRelease(40);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();

    const std::vector<Fm3::UpdateServer::Request> requests = server->GetRequests();
    // Newest version file, two older ones, two patches. The assertion stops the test here if the
    // count differs, since the lines below index up to 4.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].path, NewestPath);
    EXPECT_FALSE(requests[0].Value("r").empty());
    EXPECT_EQ(requests[0].Value("i"), InstallationId);
    EXPECT_EQ(requests[1].path, ReleasePath + "/41.txt.bin");
    EXPECT_EQ(requests[2].path, ReleasePath + "/40.txt.bin");
    // The walk reads 42, 41, 40, but the patches are applied the other way round, because the
    // patch of 42 builds on the files of 41.
    EXPECT_EQ(saver.names, (std::vector<std::string>{"r41_patch.gar", "r42_patch.gar"}));
    EXPECT_EQ(requests[3].path, ReleasePath + "/r41_patch.gar");
    EXPECT_EQ(requests[4].path, ReleasePath + "/r42_patch.gar");
    EXPECT_EQ(updater.GetVersionHash(), Fm3::String("alpha.42"));
    EXPECT_EQ(updater.GetPacketCount(), 2);
    EXPECT_EQ(updater.GetDoneBytes(), saver.sizes[0] + saver.sizes[1]);
    EXPECT_EQ(updater.GetTotalBytes(), saver.sizes[0] + saver.sizes[1]);
    // True once the run is over although the packet count is still 2, so the two getters do not
    // answer the same question.
    EXPECT_TRUE(updater.HasNoPackets());
}

// With nothing installed the walk finds no release to stop at and ends at 40, the oldest. The
// patch of 41 is not fetched, as the packets of 42 are enough without it.
TEST_F(UpdateWorkerTest, FreshInstallationWalksBackToTheFirstReleaseAndFetchesEveryPacketOfTheNewest)
{
    Releases();
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{
                                    NewestPath, ReleasePath + "/41.txt.bin", ReleasePath + "/40.txt.bin",
                                    ReleasePath + "/r42_patch.gar", ReleasePath + "/r42_install_01.gar"}));
    EXPECT_EQ(saver.names, (std::vector<std::string>{"r42_patch.gar", "r42_install_01.gar"}));
}

TEST_F(UpdateWorkerTest, WalkBackRequestIsTheFolderThePreviousFileAndTheCacheBusterWhateverTheInstallationId)
{
    // The id's '/' must not be taken for the end of the folder.
    Releases();
    InstallRelease(41);
    MakeWorker();
    ASSERT_TRUE(RunUntil());
    const std::vector<Fm3::UpdateServer::Request> requests = server->GetRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].Value("i"), InstallationId);
    EXPECT_EQ(requests[1].path, ReleasePath + "/41.txt.bin");
    EXPECT_TRUE(requests[1].hasQuery);
    EXPECT_FALSE(requests[1].query.empty());
    // Only lower-case hex digits may appear, which also proves that no "i=" part was carried over
    // from the first request, since neither character is one.
    EXPECT_EQ(requests[1].query.find_first_not_of("0123456789abcdef"), std::string::npos)
        << requests[1].query;
    EXPECT_EQ(saver.names, (std::vector<std::string>{"r42_patch.gar"}));
}

TEST_F(UpdateWorkerTest, VersionHashNamesTheGameTheNewestNumberAndEachModule)
{
    SetOptions(" -module maps");
    // The file is moved, not copied, so nothing is left at the usual newest path and a request for
    // it could not succeed.
    Releases();
    // The module's version file is the newest one.
    ASSERT_EQ(::rename((host + NewestPath).c_str(), (host + ReleasePath + "/_maps.txt.bin").c_str()), 0);
    InstallRelease(42);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(updater.GetVersionHash(), Fm3::String("alpha.42.maps"));
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{ReleasePath + "/_maps.txt.bin"}));
}

TEST_F(UpdateWorkerTest, PacketLargerThanItsListedSizeIsRefusedUnsaved)
{
    Releases();
    InstallRelease(41);
    // The patch of 42 listed one byte short.
    std::string text = ReadFileText(host + ReleasePath + "/_main");
    const std::string archive = ReadFileText(host + ReleasePath + "/r42_patch.gar");
    // The spaces around the number make the match cover the whole size: a listed 1200 is not
    // mistaken for 120.
    const std::string listed = "r42_patch.gar " + std::to_string(archive.size()) + " ";
    ASSERT_NE(text.find(listed), std::string::npos);
    // An archive of 500 bytes would now be listed with 499, so its last byte is the one that goes
    // over the limit.
    text.replace(text.find(listed), listed.size(),
                 "r42_patch.gar " + std::to_string(archive.size() - 1) + " ");
    // _main holds the plain text; the host serves what Store makes of it, so the changed text has
    // to go through Store again.
    ASSERT_TRUE(WriteFileText(host + NewestPath, UpdateTest::SharedPublisher().Store(text)));
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(),
              "Couldn't download URL: too much data.\n" + address + ReleasePath + "/r42_patch.gar");
    EXPECT_TRUE(saver.names.empty());
}

// ------------------------------------------- the accepted update number

// An up-to-date start reads each installed file once, to compare it with
// the newest version file: nothing downloaded, nothing compared again.
TEST_F(UpdateWorkerTest, AnUpToDateStartHashesEachInstalledFileOnce)
{
    Releases();
    InstallRelease(42);
    // The counter is read before and after, so files hashed earlier in the same process do not
    // disturb the result.
    const std::uint64_t before = Fm3::UpdatePacket::HashedFileCount();
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_TRUE(saver.names.empty());
    EXPECT_EQ(Fm3::UpdatePacket::HashedFileCount() - before, FilesAt(42).size());
}

TEST_F(UpdateWorkerTest, FullySuccessfulRunRecordsTheNewestNumberAndALaterOlderNewestIsRefused)
{
    Releases();
    InstallRelease(40);
    MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(worker->GetState(), 8) << ErrorText();
    Fm3::String text;
    ASSERT_TRUE(Fm3::ReadUpdaterConfig("config.bin", text));
    Fm3::CommandLine recorded((std::string("x ") + text.GetText()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded, NewestPath), 42);

    // The next run reads the options anew; release 41 is now served as the
    // newest.
    delete Fm3::Updater().options;
    // The old options are deleted first because the pointer owns them. The new ones come from the
    // saved configuration text and so carry the recorded 42.
    Fm3::Updater().options = new Fm3::CommandLine((std::string("x ") + text.GetText()).c_str());
    // rename replaces the existing target, so the newest path now delivers release 41, which is
    // below the recorded 42.
    ASSERT_EQ(::rename((host + ReleasePath + "/41.txt.bin").c_str(), (host + NewestPath).c_str()), 0);
    saver.names.clear();
    const std::size_t before = server->GetRequests().size();
    MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(worker->GetState(), 9);
    EXPECT_TRUE(saver.names.empty());
    // The request list keeps growing across both runs. Just one more entry means the refusal came
    // right after the version file, before any walk back or packet.
    EXPECT_EQ(server->GetRequests().size(), before + 1);
}

TEST_F(UpdateWorkerTest, RunThatDidNotInstallEverythingRecordsNothing)
{
    Releases();
    InstallRelease(40);
    saver.fail = true;
    MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(worker->GetState(), 9);
    EXPECT_EQ(ErrorText(), "cannot save");
    Fm3::String text;
    // The file must be readable, otherwise the missing entry below would prove nothing.
    ASSERT_TRUE(Fm3::ReadUpdaterConfig("config.bin", text));
    EXPECT_EQ(std::string(text.GetText()).find("updatenumber"), std::string::npos);
}

// The number is recorded only when a check or an install from the
// configuration file fully succeeded: not for packets still missing, a newer
// updater, a local version file or options given on the command line.
TEST_F(UpdateWorkerTest, OnlyAFullySuccessfulCheckOrInstallRecordsTheNumber)
{
    const std::string newUpdater = "the newer updater\n";
    struct
    {
        const char* name;
        int installed;
        std::string extra;
        bool interactive;
        bool local;
        bool newerUpdater;
        int state;
        // -1 is what ReadAcceptedUpdate returns when no number is recorded.
        std::int64_t recorded;
    } const cases[] = {
        {"up to date", 42, "", true, false, false, 8, 42},
        {"headless check, up to date", 42, "", false, false, false, 3, 42},
        {"headless check on the command line", 42, " -check 1", true, false, false, 3, -1},
        {"local version file", 42, "", true, true, false, 8, -1},
        {"newer updater saved", 42, "", true, false, true, 5, -1},
        {"headless check, packets missing", 40, "", false, false, false, 3, -1},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        Releases(row.newerUpdater ? ReleaseWriter::HashHex(newUpdater) : std::string());
        ASSERT_TRUE(WriteFileText(host + UpdaterPath, newUpdater));
        // The rows share one fixture, and the third expects no number after the second recorded
        // 42, so the set-up of a row has to leave config.bin without one.
        InstallRelease(row.installed);
        Fm3::Updater().interactive = true;
        SetOptions(row.extra);
        // SetOptions may itself clear interactive, as for " -check 1". Combining the values keeps
        // that, where a plain assignment of the row's true would undo it.
        Fm3::Updater().interactive = Fm3::Updater().interactive && row.interactive;
        // Emptied again for the other rows, so that the local file of one row does not carry over
        // into the next.
        Fm3::Updater().local =
            row.local ? Fm3::String((host + ReleasePath + "/_main").c_str()) : Fm3::String();
        MakeWorker();
        ASSERT_TRUE(RunUntil({row.state}));
        EXPECT_EQ(worker->GetState(), row.state) << ErrorText();
        Fm3::String text;
        ASSERT_TRUE(Fm3::ReadUpdaterConfig("config.bin", text));
        Fm3::CommandLine recorded((std::string("x ") + text.GetText()).c_str());
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded, NewestPath), row.recorded);
    }
}

// ------------------------------------------------------------ modes

TEST_F(UpdateWorkerTest, NohashDoesNotFetchADifferingUpdater)
{
    Fm3::Updater().nohash = true;
    // The listed updater hash differs from the running updater's. Without nohash the same value
    // leads to the new updater, as the last test shows.
    Releases(std::string(64, 'e'));
    InstallRelease(42);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath}));
}

TEST_F(UpdateWorkerTest, HeadlessCheckStopsAtThePlanWithTheMissingCountAndWalksNothingBack)
{
    Fm3::Updater().interactive = false;
    Releases();
    InstallRelease(40);
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil({3}));
    EXPECT_EQ(updater.GetState(), 3) << ErrorText();
    // Only the newest version file is read, so only its own missing packet counts. The interactive
    // run from 40 reaches 2 because it also finds the patch of 41.
    EXPECT_EQ(updater.GetPacketCount(), 1);
    EXPECT_TRUE(updater.HasNoPackets());
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath}));
}

TEST_F(UpdateWorkerTest, LocalVersionFileIsReadAsPlainTextWithoutAnyRequest)
{
    Releases();
    InstallRelease(42);
    Fm3::Updater().local = Fm3::String((host + ReleasePath + "/_main").c_str());
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(updater.GetVersionHash(), Fm3::String("alpha.42"));
    EXPECT_TRUE(server->GetRequests().empty());
}

TEST_F(UpdateWorkerTest, MissingLocalVersionFileEndsInAnError)
{
    // No releases are written: the run has to fail on the local path alone, without falling back
    // to the server.
    Fm3::Updater().local = Fm3::String("nowhere/version.txt");
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "local file not found: nowhere/version.txt");
    EXPECT_TRUE(server->GetRequests().empty());
}

// ------------------------------------------------------- new updater

TEST_F(UpdateWorkerTest, NewerUpdaterIsSavedUnderATemporaryNameRenamedAndExecutable)
{
    const std::string newUpdater = "the newer updater\n";
    // The version file lists the hash of exactly the bytes placed at UpdaterPath below, so the
    // download matches its listing.
    Releases(ReleaseWriter::HashHex(newUpdater));
    ASSERT_TRUE(WriteFileText(host + UpdaterPath, newUpdater));
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 5) << ErrorText();
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath, UpdaterPath}));
    // Beside the running updater, by its full path.
    const std::string saved = updater.GetCurrentFile().GetText();
    // Resolves links in the test folder's path, as the worker reports a full path. With a null
    // buffer realpath allocates the result, which is why it is freed below.
    char* real = ::realpath(folder.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(saved.substr(0, saved.rfind('/')), real);
    std::free(real);
    // The saved updater is the only file listed, so no temporary name was left behind by the
    // rename.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{saved.substr(saved.rfind('/') + 1)}));
    // Guards the substr below: with fewer than 8 characters, size() - 8 would wrap round to a huge
    // position.
    ASSERT_GT(saved.size(), 8u);
    EXPECT_EQ(saved.substr(saved.size() - 8), "_updater");
    EXPECT_EQ(ReadFileText(saved), newUpdater);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(saved.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: all may read and run it, only
    // the owner may write.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(UpdateWorkerTest, HeadlessCheckStopsAtANewerUpdaterWithoutFetchingIt)
{
    Fm3::Updater().interactive = false;
    Releases(std::string(64, 'e'));
    Fm3::UpdateWorker& updater = MakeWorker();
    ASSERT_TRUE(RunUntil({4}));
    EXPECT_EQ(updater.GetState(), 4);
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath}));
}

} // namespace
