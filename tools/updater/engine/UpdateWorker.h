#pragma once

#include "engine/foundation/core/String.h"
#include "tools/updater/engine/UpdateFailure.h"
#include "tools/updater/version/UpdatePacket.h"
#include "tools/updater/version/VersionChain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Fm3
{

class HTTPTransfer;
class PacketDownloadFile;
class PacketSaver;
struct UpdateKey;

// The updater's download state machine, stepped by its caller (the window's
// timer, or the headless check) about every 100 ms; each step advances at
// most one transfer. It requests the newest version file, lets the version
// chain decide what is missing, downloads a newer updater when the running
// one is outdated and the packets one by one, and owns the proxy, retry and
// offline rules.
//
// States: 0 request the version file; 1 offline; 2 waiting for a version
// file; 3 plan the packets; 4 downloading a new updater; 5 new updater saved;
// 6 downloading a packet; 7 packet saved; 8 done; 9 error (GetErrorText says
// why).
//
// Nothing downloaded is installed before it is checked: a new updater only
// when its SHA-256 equals the hash of the newest version file, a packet only
// when it is no larger than its line lists, and the packets of a run only
// together, once the files they bring, with those that stay, match every
// packet of the newest version file. A packet is written as it
// arrives into the saver's download file, never held in memory, and unpacked
// from there; the file goes once the packet is saved or given up. A transfer's receive stops at the
// first byte past its limit (a version file 1 MiB, an updater 64 MiB, a
// packet its listed size). A host that sends nothing for 30 s, or less than
// 512 bytes a second over 30 s, or that takes longer than 30 s and 1 s for
// each 32 KiB its answer states (or may have), is given up: the updater is
// offline.
//
// Reads the run's options from the updater's state: the version path, the
// installation id, the game and its modules, the local version file, the
// flags nohash and interactive, the own program path and the configuration
// file, in which the highest accepted update number is kept.
class UpdateWorker
{
public:
    static constexpr std::int64_t VersionFileLimit = std::int64_t(1) << 20;
    static constexpr std::int64_t UpdaterLimit = std::int64_t(64) << 20;

    // The update host and its port; reads the proxy settings and hashes the
    // running updater.
    UpdateWorker(const String& host, int port);
    virtual ~UpdateWorker();

    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;

    // True when this step ended the work (an error, the change to offline, no
    // host) or the state already is 9; false to be called again, also in the
    // resting states 1, 5 and 8.
    virtual bool Step();
    virtual int GetState();
    virtual bool HasNoPackets();
    // The own program path at first; then the file being downloaded.
    virtual String GetCurrentFile();
    virtual String GetVersionHash();
    virtual std::u16string GetErrorText();
    // In state 4 the updater's announced size (1 without a transfer), else
    // the planned packets' sizes; at least 1.
    virtual std::int64_t GetTotalBytes();
    // Finished packet bytes plus the body bytes of the running transfer that
    // arrived so far.
    virtual std::int64_t GetDoneBytes();
    virtual int GetElapsedMs();
    // The kind of the failure that ended the work (None while there is
    // none, or when the error text is one of the window's own; NoConnection
    // in the offline state 1), and for DiskFull the folder whose disk is
    // full.
    const UpdateFailure& GetFailure() const { return failure; }

    // The 0-based index of the packet in progress.
    int CurrentPacketIndex() const;
    // Packets planned, or in the headless check packets missing.
    int GetPacketCount() const { return packetCount; }
    // The update number whose predecessor is being fetched while walking
    // back.
    std::int64_t GetChainNumber() const { return chain.GetChainNumber(); }
    const std::vector<UpdatePacket>& GetPackets() const { return packets; }
    // The last requested address.
    const std::string& GetUrl() const { return url; }
    bool IsUsingProxy() const { return useProxy; }

    // When a running transfer is given up: nothing received for
    // silenceMilliseconds, or less than floorBytesPerSecond over a window of
    // windowMilliseconds, or not done within baseMilliseconds and the time
    // its size takes at wholeBytesPerSecond (the size its answer states, or
    // without one the most it may have: a version file VersionFileLimit, an
    // updater UpdaterLimit, a packet its listed size). The updater is then
    // offline (state 1).
    struct Patience
    {
        int silenceMilliseconds = 30000;
        int windowMilliseconds = 30000;
        int floorBytesPerSecond = 512;
        int baseMilliseconds = 30000;
        int wholeBytesPerSecond = 32768;
    };
    void SetPatience(const Patience& given) { patience = given; }

    // Where downloaded packets go (not owned); without one a downloaded
    // packet ends the work with an error.
    void SetPacketSaver(PacketSaver* saver) { packetSaver = saver; }
    // Opens version files with key (not owned) in place of the build's key.
    void UseKey(const UpdateKey& key) { this->key = &key; }

private:
    // The transfer's outcome: 0 ok, 1 retry started, 2 finished with an
    // error or offline.
    int CheckResponse();
    bool Retry();
    // A transfer of address whose receive stops past limit body bytes.
    HTTPTransfer* StartDownload(const std::string& address, std::int64_t limit);
    void StartNextPacket();
    // Follows the state's transfer: 0 its body is in and fits limit, 1 it runs
    // on or was started again (the packet's, or the address's), 2 the state
    // ended (no transfer: the window's text noTransferText; an error,
    // offline or too large).
    int AwaitBody(std::int64_t limit, int noTransferText, bool packet);
    // Polls the running transfer: 0 it has ended, 1 it runs on, 2 it grew
    // past limit and was aborted (state 9), or was given up for its host's
    // silence or slowness (state 1).
    int Poll(std::int64_t limit);
    // True when the finished body fits in limit; else state 9.
    bool BodyFits(std::int64_t limit);
    void EvaluateVersion(const std::string& text);
    void ReadLocalVersion();
    void SaveUpdater();
    void SaveFirstPacket();
    void RecordAccepted();
    // Ends the transfer, and then the packet's download file.
    void DropTransfer();
    void Fail(const std::string& text, UpdateFailureKind kind = UpdateFailureKind::None);
    // Fails with a text of the window's table in the player's language.
    void FailWith(int textId);
    // Puts every saved packet's files in place once the disk would then
    // hold the newest release; else drops them.
    void CommitPackets();
    // The download could not be written to path (error: the errno).
    void FailDownloadWrite(const std::string& path, int error);

    std::string host;
    int port;
    int state = 0;
    HTTPTransfer* transfer = nullptr;
    std::u16string errorText;
    UpdateFailure failure;
    std::string currentFile;
    std::string ownHash;
    std::string updaterHash;
    std::string url;
    VersionChain chain;
    std::vector<UpdatePacket> packets;
    int packetCount = 0;
    std::int64_t totalBytes = 0;
    std::int64_t bytesDone = 0;
    std::uint32_t startTick = 0;
    std::uint32_t lastStepTick = 0;
    std::string proxyHost;
    int proxyPort = 0;
    bool useProxy = false;
    std::int64_t acceptedNumber = -1;
    Patience patience;
    // The running transfer's limit, and its progress: the tick of its last
    // received byte with the count then, and the start of the rate window
    // with the count then.
    std::int64_t transferLimit = 0;
    std::uint32_t progressTick = 0;
    std::int64_t progressBytes = 0;
    std::uint32_t windowTick = 0;
    std::int64_t windowBytes = 0;
    std::uint32_t transferTick = 0;
    const UpdateKey* key;
    PacketSaver* packetSaver = nullptr;
    // The running packet transfer's body goes here.
    std::unique_ptr<PacketDownloadFile> download;
};

} // namespace Fm3
