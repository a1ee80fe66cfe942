#pragma once

// Test support of the update worker: the releases 40, 41 and 42 of game
// alpha, edition de, on the loopback update host; the updater's state set up
// as a normal start would leave it; the worker stepped as the window's timer
// would step it; and a packet saver that records what it was handed.

#include "../../servers/update/UpdateTestSupport.h"
#include "../UpdaterTestSupport.h"

#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/servers/update/ReleaseWriter.h"
#include "tools/servers/update/UpdateServer.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/engine/PacketSaver.h"
#include "tools/updater/engine/UpdateWorker.h"
#include "tools/updater/packet/PacketInstaller.h"
#include "tools/updater/key/BuildSettings.h"
#include "tools/updater/key/UpdateKey.h"
#include "tools/updater/shell/UpdaterOptions.h"
#include "tools/updater/version/UpdatePacket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace WorkerTest
{

using Fm3::ReleaseWriter;

// The release folder's path on the host, and the version file's.
const std::string ReleasePath = "/alpha/live/de";
const std::string NewestPath = ReleasePath + "/_main.txt.bin";
const std::string UpdaterPath = "/alpha/updater";
// Raw standard Base64 holding '/' and '+', as the host gets it.
const std::string InstallationId = "q83vEjRWeJ/+3q2+7wABAg==";

// The game folder's files at each release. 40 is the first release; 41
// changes a.txt; 42 changes a.txt again and adds c.txt.
inline std::vector<ReleaseWriter::File> FilesAt(int release)
{
    std::vector<ReleaseWriter::File> files = {{"data/a.txt", "a at " + std::to_string(release) + "\n"},
                                              {"data/b.txt", std::string(2000, 'b')}};
    if (release >= 42)
        files.push_back({"data/c.txt", "c\n"});
    return files;
}

// Records every packet handed to it and installs it into the current
// folder, as the updater does; fails when told to.
class RecordingSaver : public Fm3::PacketSaver
{
public:
    std::string DownloadPath() const override { return installer.DownloadPath(); }
    bool SavePacket(const Fm3::UpdatePacket& packet, const std::string& archiveName, const std::string& file,
                    std::u16string& errorText) override
    {
        names.push_back(archiveName);
        sizes.push_back(static_cast<std::int64_t>(ReadFileText(file).size()));
        addresses.push_back(packet.address);
        if (fail)
        {
            errorText = u"cannot save";
            return false;
        }
        return dropSilently || installer.SavePacket(packet, archiveName, file, errorText);
    }
    void SetReleaseFiles(const std::vector<std::string>& paths) override { installer.SetReleaseFiles(paths); }
    void SetRemovedFiles(const std::vector<std::string>& paths) override { installer.SetRemovedFiles(paths); }
    std::string SavedFile(const std::string& path) const override { return installer.SavedFile(path); }
    bool CommitSaved(const std::vector<std::string>& listed, std::u16string& errorText) override
    {
        return installer.CommitSaved(listed, errorText);
    }
    void DropSaved() override { installer.DropSaved(); }
    Fm3::UpdateFailure GetFailure() const override { return installer.GetFailure(); }
    bool IsHalfDone() const override { return installer.IsHalfDone(); }

    Fm3::PacketInstaller installer;

    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    std::vector<std::string> addresses;
    bool fail = false;
    // Says it saved the packet without writing a file.
    bool dropSilently = false;
};

// Each test in a folder of its own (the install folder, its current folder)
// holding the served host folder "host", the running updater "updater" and
// the configuration file; the HTTP library started.
class WorkerFixture : public UpdaterTest::UpdaterFolder
{
protected:
    void SetUp() override
    {
        UpdaterTest::UpdaterFolder::SetUp();
        if (const char* proxy = std::getenv("http_proxy"))
            savedProxy = proxy;
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        host = folder + "/host";
        ASSERT_EQ(::mkdir(host.c_str(), 0700), 0);
        ownUpdater = "the running updater\n";
        ASSERT_TRUE(WriteFileText("updater", ownUpdater));
        ASSERT_EQ(Fm3::LoadUpdateKey(UpdateTest::SharedPublisher().GetPublicKeyText().c_str(), key), 0);
        Fm3::HTTPConnection::startup(false);
        server = std::make_unique<Fm3::UpdateServer>(host);
        server->SetPublisher(&UpdateTest::SharedPublisher());
        ASSERT_TRUE(server->Start());
        address = "127.0.0.1:" + std::to_string(server->GetPort());
        SetOptions("");
    }

    void TearDown() override
    {
        Fm3::SetUpdateHostForTests(nullptr);
        Fm3::SetUpdateKeyForTests(nullptr);
        worker.reset();
        server.reset();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        if (savedProxy.empty())
            ::unsetenv("http_proxy");
        else
            ::setenv("http_proxy", savedProxy.c_str(), 1);
        UpdaterTest::UpdaterFolder::TearDown();
    }

    // The build's update host and key replaced by the loopback host and the
    // publisher's key, for a start of the updater in this process.
    static void UseHost(const std::string& hostAddress)
    {
        Fm3::SetUpdateHostForTests(hostAddress.c_str());
        Fm3::SetUpdateKeyForTests(UpdateTest::SharedPublisher().GetPublicKeyText().c_str());
    }

    // The state a normal start leaves: the options of the configuration
    // file (with extra options appended) and the values read from them.
    void SetOptions(const std::string& extra)
    {
        Fm3::UpdaterState& state = Fm3::Updater();
        const std::string config =
            "-game alpha -edition de -language en -execute game -installation " + InstallationId + extra;
        ASSERT_TRUE(Fm3::WriteUpdaterConfig("config.bin", Fm3::String(config.c_str())));
        delete state.options;
        state.moduleNames.clear();
        state.options = new Fm3::CommandLine(("\"" + folder + "/updater\"\n" + config).c_str());
        ASSERT_TRUE(Fm3::ParseUpdaterOptions());
        state.exePath = Fm3::String((folder + "/updater").c_str());
        state.versionPath = Fm3::BuildVersionPath(state.game, state.edition, state.moduleNames, state.test);
    }

    // Writes release number with the version file name (without ".txt.bin")
    // into the release folder (branch "live", or another); 42 is the newest,
    // "_main".
    ReleaseWriter Release(int number, const std::string& updaterHash = std::string(),
                          const std::string& branch = "live")
    {
        const std::string releasePath = "/alpha/" + branch + "/de";
        ReleaseWriter release;
        release.updaterHash = updaterHash.empty() ? ReleaseWriter::HashHex(ownUpdater) : updaterHash;
        release.updaterAddress = address + UpdaterPath;
        release.updateNumber = number;
        release.previousFile = number > 40 ? std::to_string(number - 1) + ".txt.bin" : std::string();
        release.packetAddress = address + releasePath;
        const std::string tag = "r" + std::to_string(number);
        const std::vector<ReleaseWriter::File> now = FilesAt(number);
        ReleaseWriter::Packet patch{tag + "_patch.gar", true, {}};
        ReleaseWriter::Packet install{tag + "_install_01.gar", false, {}};
        const std::vector<ReleaseWriter::File> before = number > 40 ? FilesAt(number - 1) : now;
        for (const ReleaseWriter::File& file : now)
        {
            bool changed = true;
            for (const ReleaseWriter::File& old : before)
                changed = changed && !(old.path == file.path && old.bytes == file.bytes);
            (changed && number > 40 ? patch : install).files.push_back(file);
        }
        release.packets = {patch, install};
        const bool newest = number == 42 || branch != "live";
        EXPECT_TRUE(release.Write(host + releasePath, newest ? "_main" : std::to_string(number),
                                  &UpdateTest::SharedPublisher()));
        return release;
    }

    void Releases(const std::string& updaterHash = std::string())
    {
        for (int number = 40; number <= 42; ++number)
            Release(number, updaterHash);
    }

    // The game folder as release number installed it.
    void InstallRelease(int number)
    {
        ::mkdir("data", 0700);
        for (const ReleaseWriter::File& file : FilesAt(number))
            ASSERT_TRUE(WriteFileText(file.path, ReleaseWriter::InstalledForm(file.path, file.bytes)));
    }

    Fm3::UpdateWorker& MakeWorker()
    {
        worker = std::make_unique<Fm3::UpdateWorker>(Fm3::String("127.0.0.1"), server->GetPort());
        worker->UseKey(key);
        worker->SetPacketSaver(&saver);
        return *worker;
    }

    // Steps the worker as the window's timer does until a step ends the
    // work or the state is one of stopAt; false after the time limit.
    bool RunUntil(std::vector<int> stopAt = {1, 5, 8}, int limitMilliseconds = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (worker->Step())
                return true;
            for (int state : stopAt)
                if (worker->GetState() == state)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::string ErrorText() const
    {
        std::string text;
        for (char16_t c : worker->GetErrorText())
            text += static_cast<char>(c);
        return text;
    }

    std::vector<std::string> RequestedPaths()
    {
        std::vector<std::string> paths;
        for (const Fm3::UpdateServer::Request& request : server->GetRequests())
            paths.push_back(request.path);
        return paths;
    }

    // The files of the current folder other than those a test made.
    static std::vector<std::string> FolderFiles()
    {
        std::vector<std::string> names;
        DIR* listing = ::opendir(".");
        while (dirent* entry = listing ? ::readdir(listing) : nullptr)
        {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "host" && name != "run" && name != "data" &&
                name != "updater" && name != "config.bin" && name != "updater.log" && name != "logNet.txt")
                names.push_back(name);
        }
        if (listing)
            ::closedir(listing);
        return names;
    }

    static std::string Log() { return ReadFileText("updater.log"); }

    // How often line appears in the log.
    static int LogCount(const std::string& line)
    {
        const std::string log = Log();
        int count = 0;
        for (std::size_t at = log.find(" " + line + "\r\n"); at != std::string::npos;
             at = log.find(" " + line + "\r\n", at + 1))
            ++count;
        return count;
    }

    std::string host;
    std::string address;
    std::string ownUpdater;
    std::string savedProxy;
    Fm3::UpdateKey key;
    RecordingSaver saver;
    std::unique_ptr<Fm3::UpdateServer> server;
    std::unique_ptr<Fm3::UpdateWorker> worker;
};

} // namespace WorkerTest
