#include "../engine/WorkerTestSupport.h"
#include "PacketTestSupport.h"

#include "tools/servers/update/HostileArchives.h"
#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/packet/PacketInstaller.h"
#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <ostream>
#include <sys/socket.h>
#include <unistd.h>

using namespace WorkerTest;

namespace
{

using Fm3::UpdateHostile;

const std::string PatchPath = ReleasePath + "/r42_patch.gar";

// The update worker with the real installation, the game folder at release
// 41: it fetches the patch of 42.
class PacketDownloadTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        Releases();
        InstallRelease(41);
    }

    // Saves the archive data as if it had been downloaded into the
    // installer's download file, which then goes, and puts its files in
    // place.
    bool Save(const Fm3::UpdatePacket& packet, const std::string& archiveName, const std::string& data,
              std::u16string& errorText)
    {
        const std::string file = installer.DownloadPath();
        EXPECT_TRUE(WriteFileText(file, data));
        const bool saved = installer.SavePacket(packet, archiveName, file, errorText) &&
                           installer.CommitSaved(packet.files, errorText);
        std::remove(file.c_str());
        return saved;
    }

    Fm3::UpdateWorker& MakeInstallingWorker()
    {
        Fm3::UpdateWorker& made = MakeWorker();
        made.SetPacketSaver(&installer);
        return made;
    }

    // The install folder and its neighbours as they lie: everything under
    // the test's folder but the log and the host's folder, and what an
    // escaping path would have written beside it.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> entries;
        for (const std::string& entry : PacketTest::Tree("."))
            if (entry.compare(0, 5, "host/") != 0 && entry != "logNet.txt")
                entries.push_back(entry);
        for (const std::string& outside : {folder + "/../x", std::string("/abs"), folder + "/../b"})
            if (UpdaterTest::Exists(outside))
                entries.push_back("outside: " + outside);
        return entries;
    }

    // Lists the patch of 42 in the newest version file with the size of
    // the body the host now serves for it, so that the archive itself is
    // what is checked.
    void ListServedSize()
    {
        const UpdateTest::Answer served = UpdateTest::Get(server->GetPort(), PatchPath);
        ASSERT_EQ(served.status, 200);
        std::string text = ReadFileText(host + ReleasePath + "/_main");
        const std::string archive = ReadFileText(host + PatchPath);
        const std::string listed = "r42_patch.gar " + std::to_string(archive.size()) + " ";
        ASSERT_NE(text.find(listed), std::string::npos);
        text.replace(text.find(listed), listed.size(),
                     "r42_patch.gar " + std::to_string(served.body.size()) + " ");
        ASSERT_TRUE(WriteFileText(host + NewestPath, UpdateTest::SharedPublisher().Store(text)));
    }

    // Release 42, the newest, published anew with a patch of these files
    // alone.
    void PublishPatch(const std::vector<ReleaseWriter::File>& files)
    {
        ReleaseWriter release;
        release.updaterHash = ReleaseWriter::HashHex(ownUpdater);
        release.updaterAddress = address + UpdaterPath;
        release.updateNumber = 42;
        release.previousFile = "41.txt.bin";
        release.packetAddress = address + ReleasePath;
        release.packets = {{"r42_patch.gar", true, files}};
        ASSERT_TRUE(release.Write(host + ReleasePath, "_main", &UpdateTest::SharedPublisher()));
    }

    Fm3::PacketInstaller installer;
};

TEST_F(PacketDownloadTest, PatchIsInstalledAndMatchesTheVersionFile)
{
    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    for (const ReleaseWriter::File& file : FilesAt(42))
        EXPECT_EQ(ReadFileText(file.path), ReleaseWriter::InstalledForm(file.path, file.bytes)) << file.path;
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_EQ(PacketTest::Tree("data"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(LogCount("paket r42_patch.gar"), 1);

    // A new evaluation finds nothing missing.
    MakeInstallingWorker();
    ASSERT_TRUE(RunUntil());
    EXPECT_EQ(worker->GetState(), 8) << ErrorText();
    EXPECT_EQ(LogCount("paket r42_patch.gar"), 1);
}

struct InstallHostileCase
{
    UpdateHostile mode;
    bool listServedSize; // the version file lists the size of the body served
    int state;
    const char* error; // the error text begins with it
};

const char* const ArchiveRefused = "Bad Archive Header\nArchive: r42_patch.gar";

// Hostile answers for the patch the worker installs: each is refused and
// nothing is written inside or outside the install folder.
const InstallHostileCase InstallHostileCases[] = {
    {UpdateHostile::TamperedPacket, false, 9, "Decompression Error -4\nArchive: r42_patch.gar"},
    {UpdateHostile::PacketHashMismatch, false, 9, "Bad Packet Hash\nArchive: r42_patch.gar"},
    {UpdateHostile::OversizedBody, false, 9, "Couldn't download URL: too much data.\n"},
    {UpdateHostile::PathParent, false, 9, "Bad Packet Size\nArchive: r42_patch.gar"},
    {UpdateHostile::PathParent, true, 9, ArchiveRefused},
    {UpdateHostile::PathAbsolute, true, 9, ArchiveRefused},
    {UpdateHostile::PathClimbing, true, 9, ArchiveRefused},
    {UpdateHostile::PathBackslash, true, 9, ArchiveRefused},
    {UpdateHostile::PathDrive, true, 9, ArchiveRefused},
    {UpdateHostile::PathEmptyComponent, true, 9, ArchiveRefused},
    {UpdateHostile::OffsetBeyondData, true, 9, ArchiveRefused},
    {UpdateHostile::NameWithoutNul, true, 9, ArchiveRefused},
    {UpdateHostile::DroppedConnection, false, 1, "no data"},
    // Refused before a byte is unpacked: its stream states far more than it
    // can unpack to.
    {UpdateHostile::BombPacket, true, 9, ArchiveRefused},
    // An unlisted entry whose name holds a line end.
    {UpdateHostile::PathControlCharacter, true, 9, ArchiveRefused},
};

std::string InstallCaseName(const ::testing::TestParamInfo<InstallHostileCase>& info)
{
    for (const Fm3::UpdateHostileCase& row : Fm3::UpdateHostileTable)
        if (row.mode == info.param.mode)
            return std::string(row.name) + (info.param.listServedSize ? "ListedAsServed" : "");
    return "Unknown";
}

class PacketHostileTest : public PacketDownloadTest, public ::testing::WithParamInterface<InstallHostileCase>
{
};

TEST_P(PacketHostileTest, IsRefusedWithNothingWritten)
{
    const InstallHostileCase& hostile = GetParam();
    if (hostile.mode == UpdateHostile::PacketHashMismatch)
        server->SetHostile(NewestPath, hostile.mode);
    else
        server->SetHostile(PatchPath, hostile.mode);
    if (hostile.listServedSize)
        ListServedSize();
    const std::vector<std::string> before = Snapshot();

    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    ASSERT_TRUE(RunUntil({1, 5, 8}, 60000));
    EXPECT_EQ(updater.GetState(), hostile.state) << ErrorText();
    EXPECT_EQ(ErrorText().compare(0, std::strlen(hostile.error), hostile.error), 0) << ErrorText();
    // The player is told of damaged data, or of no connection.
    EXPECT_EQ(updater.GetFailure().kind, hostile.state == 1 ? Fm3::UpdateFailureKind::NoConnection
                                                            : Fm3::UpdateFailureKind::DamagedData);
    EXPECT_EQ(Snapshot(), before);
    // No line of the log comes from a name in the archive.
    EXPECT_EQ(Log().find("\nforged log line"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(UpdateHost, PacketHostileTest, ::testing::ValuesIn(InstallHostileCases),
                         InstallCaseName);

// A download cut at any byte reaches the installation short of its listed
// size, or, should the listed size lie as well, as a cut archive: neither
// writes a file.
TEST_F(PacketDownloadTest, ArchiveCutAtAnyByteWritesNothing)
{
    const std::string archive = ReadFileText(host + PatchPath);
    Fm3::UpdatePacket packet;
    packet.address = address + PatchPath;
    packet.hash = ReleaseWriter::PacketHash({FilesAt(42)[0], FilesAt(42)[2]});
    packet.files = {"data/a.txt", "data/c.txt"};
    const std::vector<std::string> before = Snapshot();
    for (std::size_t length = 0; length < archive.size(); ++length)
    {
        for (const bool listedAsCut : {false, true})
        {
            packet.size = static_cast<std::int64_t>(listedAsCut ? length : archive.size());
            std::u16string errorText;
            EXPECT_FALSE(Save(packet, "r42_patch.gar", archive.substr(0, length), errorText)) << length;
            EXPECT_FALSE(errorText.empty());
        }
    }
    EXPECT_EQ(Snapshot(), before);

    // The whole archive installs.
    packet.size = static_cast<std::int64_t>(archive.size());
    std::u16string errorText;
    EXPECT_TRUE(Save(packet, "r42_patch.gar", archive, errorText));
    EXPECT_EQ(ReadFileText("data/c.txt"), ReleaseWriter::InstalledForm("data/c.txt", "c\n"));
}

// The host swaps the patch's program for a script of its own and gives
// other files of the patch a line end each, so that the XOR of the files'
// digests and the archive's size stay as listed: the packet hash, which
// binds every file's path, size and content, refuses it.
TEST_F(PacketDownloadTest, ForgedPacketKeepingTheXorPlantsNothing)
{
    std::string program;
    std::uint32_t seed = 99;
    for (int i = 0; i < 8192; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        program += static_cast<char>(seed >> 24);
    }
    std::vector<ReleaseWriter::File> patch = {{"plugins/helper.so", program}};
    for (int i = 0; i < 300; ++i)
        patch.push_back({"data/t" + std::to_string(i) + ".txt", "text " + std::to_string(i) + "\n"});
    PublishPatch(patch);
    if (HasFatalFailure())
        return;
    server->SetHostile(PatchPath, UpdateHostile::ForgedXorPacket);

    // What the host serves is a real forgery: the XOR of its listed files'
    // digests is the XOR of the release's, at the listed size.
    std::vector<std::string> listed;
    for (const ReleaseWriter::File& file : patch)
        listed.push_back(file.path);
    const std::string stored = ReadFileText(host + PatchPath);
    const UpdateTest::Answer served = UpdateTest::Get(server->GetPort(), PatchPath);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.body.size(), stored.size());
    EXPECT_NE(served.body, stored);
    EXPECT_EQ(Fm3::HostileArchives::XorOfInstalledDigests(served.body, "r42_patch.gar", listed),
              Fm3::HostileArchives::XorOfInstalledDigests(stored, "r42_patch.gar", listed));

    const std::vector<std::string> before = Snapshot();
    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    ASSERT_TRUE(RunUntil({1, 5, 8}, 60000));
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText(), "Bad Packet Hash\nArchive: r42_patch.gar");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(UpdaterTest::Exists("plugins/helper.so"));

    // The genuine patch installs.
    server->ClearHostile(PatchPath);
    MakeInstallingWorker();
    ASSERT_TRUE(RunUntil({1, 5, 8}, 60000));
    EXPECT_EQ(worker->GetState(), 8) << ErrorText();
    EXPECT_EQ(ReadFileText("plugins/helper.so"), program);
}

TEST_F(PacketDownloadTest, UnlistedFileIsSkippedAndLogged)
{
    const std::string name = "extra.gar";
    const std::string stored = ReleaseWriter::StoreArchive(
        name, ReleaseWriter::RawArchive({{"data/c.txt", "c\n"}, {"data/x.txt", "x"}}));
    Fm3::UpdatePacket packet;
    packet.address = address + "/" + name;
    packet.size = static_cast<std::int64_t>(stored.size());
    packet.hash = ReleaseWriter::PacketHash({{"data/c.txt", "c\n"}});
    packet.files = {"data/c.txt"};
    std::u16string errorText;
    ASSERT_TRUE(Save(packet, name, stored, errorText));
    EXPECT_EQ(ReadFileText("data/c.txt"), ReleaseWriter::InstalledForm("data/c.txt", "c\n"));
    EXPECT_FALSE(UpdaterTest::Exists("data/x.txt"));
    EXPECT_EQ(LogCount("skip data/x.txt"), 1);
    EXPECT_EQ(LogCount("patch file: data/c.txt"), 1);
}

// A packet is unpacked once: its check keeps the files and they are written
// from there; only a packet whose files are too large to keep is unpacked
// again from its download. A file it does not list is skipped unwritten
// either way.
TEST_F(PacketDownloadTest, APacketIsUnpackedOnceUnlessItsFilesAreTooLargeToKeep)
{
    std::string noise(1u << 20, '\0');
    std::uint32_t seed = 3;
    for (char& c : noise)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        std::uint64_t unpacked;
    };
    const Case cases[] = {
        {"kept", noise, 1},
        // Noise and zeros: past the limit of what the check keeps.
        {"too large", noise + std::string(Fm3::PacketInstaller::HeldBytesLimit, '\0'), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = "once.gar";
        const std::string stored = ReleaseWriter::StoreArchive(
            name, ReleaseWriter::RawArchive(
                      {{"data/c.txt", "c\n"}, {"data/x.txt", "x"}, {"data/big.bin", c.bytes}}));
        Fm3::UpdatePacket packet;
        packet.address = address + "/" + name;
        packet.size = static_cast<std::int64_t>(stored.size());
        packet.hash = ReleaseWriter::PacketHash({{"data/c.txt", "c\n"}, {"data/big.bin", c.bytes}});
        packet.files = {"data/c.txt", "data/big.bin"};
        std::u16string errorText;
        const std::uint64_t before = Fm3::UnpackedStreamCount();
        ASSERT_TRUE(Save(packet, name, stored, errorText)) << errorText.size();
        EXPECT_EQ(Fm3::UnpackedStreamCount() - before, c.unpacked);
        EXPECT_EQ(ReadFileText("data/c.txt"), ReleaseWriter::InstalledForm("data/c.txt", "c\n"));
        EXPECT_TRUE(ReadFileText("data/big.bin") == ReleaseWriter::InstalledForm("data/big.bin", c.bytes));
        EXPECT_FALSE(UpdaterTest::Exists("data/x.txt"));
    }
    EXPECT_EQ(LogCount("skip data/x.txt"), 2);
}

// ------------------------------------------------------------ disk

// A small disk: each write into the test's folder counts, and one past
// SmallDiskBytes fails as on a full disk; the bytes written other than the
// download's (what packets unpack) are counted apart.
constexpr std::uint64_t SmallDiskBytes = 16u << 20;
std::atomic<std::uint64_t> diskUsed{0};
std::atomic<std::uint64_t> unpackedBytes{0};

int SmallDisk(Fm3::DiskFaults::Step step, const std::string& path, std::size_t bytes)
{
    if (step != Fm3::DiskFaults::Step::Write)
        return 0;
    if (diskUsed.load() + bytes > SmallDiskBytes)
        return ENOSPC;
    diskUsed += bytes;
    if (Fm3::FileNameOf(path) != Fm3::DownloadFileName)
        unpackedBytes += bytes;
    return 0;
}

std::string PacketNoise(std::size_t size, std::uint32_t seed)
{
    std::string noise(size, '\0');
    for (char& c : noise)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return noise;
}

// The bomb (a packet of 3 MB whose first listed file is a stream of 512 MiB
// of zeros) on a small disk: it is checked before any of it is unpacked
// into the install folder, so that only its download takes room, and it is
// refused as the damaged data it is. A disk too small for the download
// itself is reported as such, and where.
TEST_F(PacketDownloadTest, ABombOnASmallDiskTakesNoRoomBeyondItsDownload)
{
    PublishPatch({FilesAt(42)[0], {"data/noise.bin", PacketNoise(3u << 20, 5)}});
    server->SetHostile(PatchPath, UpdateHostile::BombPacket);
    const std::vector<std::string> before = Snapshot();
    diskUsed = 0;
    unpackedBytes = 0;
    Fm3::DiskFaults::SetHook(SmallDisk);
    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    EXPECT_TRUE(RunUntil({1, 5, 8}, 120000));
    Fm3::DiskFaults::SetHook(nullptr);
    std::cout << "disk use of the bomb: " << unpackedBytes.load() << " bytes unpacked, "
              << (diskUsed.load() - unpackedBytes.load()) << " bytes of download\n";
    EXPECT_EQ(updater.GetState(), 9);
    EXPECT_EQ(ErrorText().rfind("Decompression Error ", 0), 0u) << ErrorText();
    EXPECT_EQ(updater.GetFailure().kind, Fm3::UpdateFailureKind::DamagedData);
    EXPECT_EQ(unpackedBytes.load(), 0u);
    EXPECT_EQ(Snapshot(), before);

    // The genuine patch, with 1 MiB left on the disk.
    server->ClearHostile(PatchPath);
    diskUsed = SmallDiskBytes - (1u << 20);
    Fm3::DiskFaults::SetHook(SmallDisk);
    MakeInstallingWorker();
    EXPECT_TRUE(RunUntil({1, 5, 8}, 60000));
    Fm3::DiskFaults::SetHook(nullptr);
    EXPECT_EQ(worker->GetState(), 9);
    EXPECT_EQ(ErrorText(), "not enough disk space in " + folder + "\nthe download could not be written to " +
                               Fm3::DownloadFileName);
    EXPECT_EQ(worker->GetFailure().kind, Fm3::UpdateFailureKind::DiskFull);
    EXPECT_EQ(worker->GetFailure().folder, folder);
    EXPECT_EQ(Snapshot(), before);
}

int FailingDownloadWrite(Fm3::DiskFaults::Step step, const std::string& path, std::size_t)
{
    return step == Fm3::DiskFaults::Step::Write && Fm3::FileNameOf(path) == Fm3::DownloadFileName ? EIO : 0;
}

// ------------------------------------------------------------ names and places

// Where the packets' files and downloads go: the names a signed version file
// may give them, the addresses its packets may lie at, and what lies in the
// way of the download and of a release's files.
class PacketPlacesTest : public PacketDownloadTest
{
protected:
    // The newest version file (release 42) stored anew with its text
    // changed: from replaced to by.
    void PublishChanged(const std::string& replaced, const std::string& by)
    {
        std::string text = ReadFileText(host + ReleasePath + "/_main");
        const std::size_t at = text.find(replaced);
        ASSERT_NE(at, std::string::npos) << replaced;
        text.replace(at, replaced.size(), by);
        ASSERT_TRUE(WriteFileText(host + NewestPath, UpdateTest::SharedPublisher().Store(text)));
    }
};

// A signed version file whose packet names a file the updater keeps for
// itself (in place of data/c.txt, the seventh line), or a file under a name
// that is not its plain one, or whose packet lies outside the release's
// folder once its address is percent-decoded, is refused before any packet
// is fetched; nothing of the install folder changes.
TEST_F(PacketPlacesTest, AVersionFileNamingAnOwnFileAnAliasOrAnEscapingAddressIsRefusedUnfetched)
{
    const std::string ownFile = "Bad VersionFile! (own file) line 7";
    const std::string badPath = "Bad VersionFile! (bad path) line 7";
    const struct
    {
        std::string replaced;
        std::string by;
        std::string error;
    } cases[] = {
        {"\r\ndata/c.txt\r\n", "\r\nconfig.bin\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", "\r\nupdater\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", "\r\nupdater.log\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", "\r\nwatchdog.log\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", std::string("\r\n") + Fm3::CommitJournal::FileName + "\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", std::string("\r\n") + Fm3::DownloadFileName + "\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", "\r\n5f3a_updater\r\n", ownFile},
        {"\r\ndata/c.txt\r\n", "\r\ndata/a.txt.Ab12cD.updating\r\n", ownFile},
        // data/b.txt of the install packet under a second name.
        {"\r\ndata/c.txt\r\n", "\r\n./data/b.txt\r\n", badPath},
        {"\r\ndata/c.txt\r\n", "\r\ndata/./b.txt\r\n", badPath},
        {ReleasePath + "/r42_patch.gar", ReleasePath + "/%2e%2e/%2e%2e/beta/live/de/r42_patch.gar",
         "Refused version file: packet r42_patch.gar of update 42 lies outside /alpha/live/de/"},
    };
    const std::vector<std::string> own = {"config.bin", "updater", "data/a.txt", "data/b.txt", "data/c.txt"};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.by);
        PublishChanged(row.replaced, row.by);
        const std::size_t earlier = server->GetRequests().size();
        std::map<std::string, std::string> before;
        for (const std::string& path : own)
            before[path] = ReadFileText(path);
        const std::vector<std::string> tree = PacketTest::Tree(".");
        Fm3::UpdateWorker& updater = MakeInstallingWorker();
        ASSERT_TRUE(RunUntil());
        EXPECT_EQ(updater.GetState(), 9);
        EXPECT_EQ(ErrorText(), row.error);
        EXPECT_EQ(updater.GetFailure().kind, Fm3::UpdateFailureKind::DamagedData);
        const std::vector<std::string> requested = RequestedPaths();
        EXPECT_EQ(std::vector<std::string>(requested.begin() + static_cast<std::ptrdiff_t>(earlier),
                                           requested.end()),
                  std::vector<std::string>{NewestPath});
        for (const std::string& path : own)
            EXPECT_EQ(ReadFileText(path), before[path]) << path;
        EXPECT_EQ(PacketTest::Tree("."), tree);
    }
}

// A packet may lie on another host or port than the version file: it is
// fetched from there.
TEST_F(PacketPlacesTest, APacketOnAnotherPortIsFetchedFromThere)
{
    Fm3::UpdateServer mirror(host);
    ASSERT_TRUE(mirror.Start());
    const std::string elsewhere = "127.0.0.1:" + std::to_string(mirror.GetPort()) + PatchPath;
    PublishChanged(address + PatchPath, elsewhere);
    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    for (const ReleaseWriter::File& file : FilesAt(42))
        EXPECT_EQ(ReadFileText(file.path), ReleaseWriter::InstalledForm(file.path, file.bytes)) << file.path;
    ASSERT_EQ(mirror.GetRequests().size(), 1u);
    EXPECT_EQ(mirror.GetRequests()[0].path, PatchPath);
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{NewestPath, ReleasePath + "/41.txt.bin"}));
}

// Whatever lies at the download's name goes before a download, a link
// without following it, and the packet installs; a write of the download
// that fails is said to be that, not taken for a short packet.
TEST_F(PacketPlacesTest, WhatLiesAtTheDownloadsNameGoesAndAFailedWriteSaysSo)
{
    const std::string failedWrite =
        std::string("File Error: could not write the download to ") + Fm3::DownloadFileName;
    ASSERT_TRUE(WriteFileText("elsewhere", "kept"));
    const std::string a41 = ReleaseWriter::InstalledForm("data/a.txt", FilesAt(41)[0].bytes);
    const std::string a42 = ReleaseWriter::InstalledForm("data/a.txt", FilesAt(42)[0].bytes);
    const struct
    {
        const char* name;
        std::function<void()> place;
    } cases[] = {
        {"a link to a file", [] { ASSERT_EQ(::symlink("elsewhere", Fm3::DownloadFileName), 0); }},
        {"a link to nowhere", [] { ASSERT_EQ(::symlink("nowhere/x", Fm3::DownloadFileName), 0); }},
        {"a folder",
         []
         {
             ASSERT_EQ(::mkdir(Fm3::DownloadFileName, 0755), 0);
             ASSERT_TRUE(WriteFileText(std::string(Fm3::DownloadFileName) + "/x", "x"));
         }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteFileText("data/a.txt", a41));
        ::unlink("data/c.txt");
        row.place();
        Fm3::UpdateWorker& updater = MakeInstallingWorker();
        ASSERT_TRUE(RunUntil());
        EXPECT_EQ(updater.GetState(), 8) << ErrorText();
        EXPECT_EQ(ReadFileText("data/a.txt"), a42);
        EXPECT_EQ(ReadFileText("elsewhere"), "kept");
        EXPECT_FALSE(UpdaterTest::Exists("nowhere"));
        EXPECT_FALSE(UpdaterTest::Exists(Fm3::DownloadFileName));
    }

    ASSERT_TRUE(WriteFileText("data/a.txt", a41));
    Fm3::DiskFaults::SetHook(FailingDownloadWrite);
    MakeInstallingWorker();
    EXPECT_TRUE(RunUntil());
    Fm3::DiskFaults::SetHook(nullptr);
    EXPECT_EQ(worker->GetState(), 9);
    EXPECT_EQ(ErrorText(), failedWrite);
    EXPECT_EQ(worker->GetFailure().kind, Fm3::UpdateFailureKind::None);
    EXPECT_EQ(ReadFileText("data/a.txt"), a41);
}

// A release that turns the folder dir into a file, installed whole over a
// folder that matches no release, while the older release of the walk
// listed dir/x.txt: that file goes, and the folder becomes the file.
TEST_F(PacketPlacesTest, AFolderThatBecomesAFileInstallsOverAnOlderRelease)
{
    ASSERT_EQ(std::system("rm -rf data"), 0);
    const auto write = [this](int number, std::vector<ReleaseWriter::File> files)
    {
        ReleaseWriter release;
        release.updaterHash = ReleaseWriter::HashHex(ownUpdater);
        release.updaterAddress = address + UpdaterPath;
        release.updateNumber = number;
        release.previousFile = number > 41 ? "41.txt.bin" : "";
        release.packetAddress = address + ReleasePath;
        release.packets = {{"f" + std::to_string(number) + "_install_01.gar", false, std::move(files)}};
        EXPECT_TRUE(
            release.Write(host + ReleasePath, number == 42 ? "_main" : "41", &UpdateTest::SharedPublisher()));
    };
    write(41, {{"dir/x.txt", "x of 41"}, {"data/a.txt", "a of 41"}});
    write(42, {{"dir", "dir of 42"}, {"data/a.txt", "a of 42"}});
    ASSERT_EQ(::mkdir("dir", 0755), 0);
    ASSERT_EQ(::mkdir("data", 0755), 0);
    ASSERT_TRUE(WriteFileText("dir/x.txt", ReleaseWriter::InstalledForm("dir/x.txt", "x of 41")));
    ASSERT_TRUE(WriteFileText("data/a.txt", "the player's own"));

    Fm3::UpdateWorker& updater = MakeInstallingWorker();
    ASSERT_TRUE(RunUntil());
    ASSERT_EQ(updater.GetState(), 8) << ErrorText();
    EXPECT_EQ(ReadFileText("dir"), ReleaseWriter::InstalledForm("dir", "dir of 42"));
    EXPECT_EQ(ReadFileText("data/a.txt"), ReleaseWriter::InstalledForm("data/a.txt", "a of 42"));
    EXPECT_EQ(PacketTest::Tree("data"), std::vector<std::string>{"a.txt"});
    // Nothing of the commit stays: no temporary file, no folder aside.
    for (const std::string& entry : PacketTest::Tree("."))
    {
        EXPECT_EQ(entry.find(Fm3::TemporarySuffix), std::string::npos) << entry;
        EXPECT_NE(entry, Fm3::CommitJournal::FileName);
        EXPECT_NE(entry, Fm3::DownloadFileName);
    }
}

// ------------------------------------------------------------ memory

// The process's resident size and its peak since the last reset, in bytes,
// from /proc/self/status; resetting the peak needs Linux's clear_refs.
std::int64_t StatusBytes(const char* field)
{
    const std::string status = ReadFileText("/proc/self/status");
    const std::size_t at = status.find(std::string(field) + ":");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + std::strlen(field) + 1) * 1024;
}

bool ResetPeakMemory()
{
    return WriteFileText("/proc/self/clear_refs", "5");
}

// Release 42's patch holds data/a.txt and a large file; the installation is
// at 41.
class PacketMemoryTest : public PacketDownloadTest
{
protected:
    // The host without its time limit: publishing the large file alone
    // takes a while.
    void SetUp() override
    {
        PacketDownloadTest::SetUp();
        server = std::make_unique<Fm3::UpdateServer>(host, 0);
        server->SetPublisher(&UpdateTest::SharedPublisher());
        ASSERT_TRUE(server->Start());
        address = "127.0.0.1:" + std::to_string(server->GetPort());
        Releases();
    }

    // How far the resident size rose while the host served the patch to a
    // client that keeps none of it: the host's own share of a download.
    std::int64_t HostGrowth()
    {
        if (!ResetPeakMemory())
            return -1;
        const std::int64_t start = StatusBytes("VmRSS");
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(server->GetPort()));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
        const std::string request = "GET " + PatchPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        EXPECT_EQ(::send(socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        char piece[65536];
        while (::recv(socket, piece, sizeof piece, 0) > 0)
        {
        }
        ::close(socket);
        return StatusBytes("VmHWM") - start;
    }

    // Runs the installing worker to its end; how far the resident size rose
    // above where it began.
    std::int64_t PeakGrowth()
    {
        MakeInstallingWorker();
        if (!ResetPeakMemory())
            return -1;
        const std::int64_t start = StatusBytes("VmRSS");
        EXPECT_TRUE(RunUntil({1, 5, 8}, 120000));
        return StatusBytes("VmHWM") - start;
    }
};

// The packet is written to a file as it arrives and unpacked from there
// piece by piece into the install folder: a bomb (a 3 MB packet whose stream
// unpacks to 512 MiB) and a file of 32 MiB that does not pack both take a
// fixed bound
// of the updater's memory, neither what the packet holds nor what it
// unpacks to.
TEST_F(PacketMemoryTest, ABombAndALargeFileTakeNoMoreThanAFixedBoundOfMemory)
{
    if (!ResetPeakMemory())
        GTEST_SKIP() << "this kernel cannot reset the peak resident size";
    // What a run may take: what the host in this process takes to serve the
    // packet, and a fixed bound of the updater's (the sanitizers'
    // bookkeeping included). Holding the download once would pass it.
    const auto bound = [this]()
    {
        const std::int64_t host = HostGrowth();
        std::cout << "  the host's share: " << (host >> 20) << " MiB\n";
        return host + (24ll << 20);
    };

    std::string noise;
    std::uint32_t seed = 11;
    for (int i = 0; i < 3 << 20; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    PublishPatch({FilesAt(42)[0], {"data/noise.bin", noise}});
    server->SetHostile(PatchPath, UpdateHostile::BombPacket);
    const std::vector<std::string> before = Snapshot();
    const std::int64_t bomb = PeakGrowth();
    EXPECT_EQ(worker->GetState(), 9);
    EXPECT_EQ(ErrorText().rfind("Decompression Error ", 0), 0u) << ErrorText();
    EXPECT_EQ(Snapshot(), before);
    const std::int64_t packet = static_cast<std::int64_t>(ReadFileText(host + PatchPath).size());
    std::cout << "peak memory growth: bomb " << (bomb >> 20) << " MiB (packet " << (packet >> 20)
              << " MiB)\n";
    EXPECT_LT(bomb, bound());

    // A file bzip2 cannot shrink: the packet is as large as the file.
    server->ClearHostile(PatchPath);
    std::string large(32u << 20, '\0');
    for (char& c : large)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    PublishPatch({FilesAt(42)[0], {"data/large.bin", large}});
    const std::int64_t largeGrowth = PeakGrowth();
    ASSERT_EQ(worker->GetState(), 8) << ErrorText() << "\n" << Log();
    EXPECT_TRUE(ReadFileText("data/large.bin") == ReleaseWriter::InstalledForm("data/large.bin", large));
    const std::int64_t packed = static_cast<std::int64_t>(ReadFileText(host + PatchPath).size());
    std::cout << "peak memory growth: 32 MiB file " << (largeGrowth >> 20) << " MiB (packet "
              << (packed >> 20) << " MiB)\n";
    EXPECT_FALSE(UpdaterTest::Exists("updater.download"));
    EXPECT_LT(largeGrowth, bound());
}

} // namespace
