/*
 * Carries out an update as a state machine that its caller advances with Step. A version file's
 * text goes to the version chain, whose decision leads to an older version file, a new updater or
 * a list of packets. Packets are fetched and saved one after another and put in place together at
 * the end. The methods pass control through the state member and share one transfer, which has to
 * be dropped before the next one starts. The count of failed attempts is kept in the updater's own
 * state, so it adds up over the transfers of a run.
 */
#include "tools/updater/engine/UpdateWorker.h"

#include "compat/os/Clock.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/http/ProxySettings.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/digest/FileDigest.h"
#include "tools/updater/engine/AcceptedUpdate.h"
#include "tools/updater/engine/CacheBuster.h"
#include "tools/updater/engine/PacketDownloadFile.h"
#include "tools/updater/engine/PacketSaver.h"
#include "tools/updater/key/UpdateKey.h"
#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterOptions.h"
#include "tools/updater/shell/UpdaterState.h"
#include "tools/updater/version/RsaDecrypt.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fm3
{

namespace
{

// The failures a run retries with the proxy as configured, and then without.
constexpr int RetriesAsConfigured = 3;
// Judged before it is raised: a failure count of 0 to 2 retries with the proxy setting as it is, 3
// to 5 without a proxy, and at 6 the updater goes offline.
constexpr int RetriesInAll = 6;
constexpr int RetryPauseMilliseconds = 100;

// The length is passed along, so a zero byte inside the text does not cut it short. A null text is
// swapped for "" because std::string needs a valid pointer.
std::string WorkerText(const String& text)
{
    return std::string(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
}

String WorkerString(const std::string& text)
{
    return String(static_cast<int>(text.size()), text.c_str());
}

std::u16string WorkerWiden(const std::string& text)
{
    std::u16string wide;
    // One byte becomes one unit. The step through unsigned char keeps a byte such as 0xE9 at
    // 0x00E9, where a signed char would extend it to 0xFFE9.
    for (char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

// "host/a/b.zip" gives "b.zip"; a text without a slash comes back whole.
std::string ArchiveNameOf(const std::string& text)
{
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string RunningUpdaterHash()
{
    return WorkerText(DigestToHex(Sha256File(WorkerText(Updater().exePath).c_str())));
}

// The highest update number the installation accepted for the run's
// version path: from the options, and from the configuration file, which the
// headless check does not take its options from.
std::int64_t AcceptedUpdateOfRun()
{
    const UpdaterState& options = Updater();
    const std::string versionPath = WorkerText(options.versionPath);
    // -1 stands for no accepted number, so any number found in the configuration file wins over
    // it.
    std::int64_t number = options.options ? ReadAcceptedUpdate(*options.options, versionPath) : -1;
    String stored;
    if (options.configFile.GetLength() > 0 && ReadUpdaterConfig(options.configFile.GetText(), stored))
    {
        CommandLine storedOptions((String("updater\n") + stored).GetText());
        // The higher of the two counts: 12 from the options and 15 from the file give 15, so an
        // older entry in one place cannot lower the number.
        number = std::max(number, ReadAcceptedUpdate(storedOptions, versionPath));
    }
    return number;
}

// The version path up to its last '/': the folder every packet address of
// its version files must lie in.
std::string VersionFolderOfRun()
{
    const std::string versionPath = WorkerText(Updater().versionPath);
    // "/a/b/version" gives "/a/b/"; a path without a slash gives an empty folder.
    const std::size_t slash = versionPath.rfind('/');
    return slash == std::string::npos ? std::string() : versionPath.substr(0, slash + 1);
}

// Taken once, while the worker is constructed, so the updater's state has to hold the run's
// options before that. Later changes to those options do not reach these settings.
VersionChain::Settings ChainSettingsOfRun(const std::string& ownHash)
{
    const UpdaterState& options = Updater();
    VersionChain::Settings settings;
    settings.game = WorkerText(options.game);
    for (const String& module : options.moduleNames)
        settings.modules.push_back(WorkerText(module));
    settings.ownHash = ownHash;
    settings.nohash = options.nohash;
    settings.checkOnly = !options.interactive;
    settings.local = options.local.GetLength() > 0;
    settings.highestAccepted = AcceptedUpdateOfRun();
    settings.versionFolder = VersionFolderOfRun();
    return settings;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// ownHash has to stay declared before chain, whose settings read it.
UpdateWorker::UpdateWorker(const String& updateHost, int updatePort)
    : host(WorkerText(updateHost)), port(updatePort), currentFile(WorkerText(Updater().exePath)),
      ownHash(RunningUpdaterHash()), chain(ChainSettingsOfRun(ownHash)), key(&GetUpdateKey())
{
    // Starts from the number the chain works with, so RecordAccepted writes only a number above
    // what is already stored.
    acceptedNumber = chain.GetSettings().highestAccepted;
    String proxy;
    useProxy = ReadProxySettings(proxy, proxyPort);
    proxyHost = WorkerText(proxy);
    if (useProxy)
        UpdaterLog(("proxy " + proxyHost + ":" + std::to_string(proxyPort)).c_str());
    startTick = ReadTickCount();
    // Equal ticks make the elapsed time 0 until the first step.
    lastStepTick = startTick;
}

// The saver is not owned but is still called here, so it has to outlive the worker.
UpdateWorker::~UpdateWorker()
{
    DropTransfer();
    // Packets saved by a run that did not get to its end take no place.
    if (packetSaver && state != 8)
        packetSaver->DropSaved();
}

bool UpdateWorker::Step()
{
    lastStepTick = ReadTickCount();
    const UpdaterState& options = Updater();
    switch (state)
    {
        case 0:
            if (host.empty())
            {
                // Without a host the run ends in the error state with an empty error text and no
                // kind of failure.
                state = 9;
                return true;
            }
            if (options.local.GetLength() == 0)
            {
                // Host, port and path are joined without a scheme, since StartDownload takes
                // everything before the first slash as the server.
                std::string address = host + ":" + std::to_string(port) + WorkerText(options.versionPath) +
                                      "?r=" + WorkerText(CacheBuster());
                if (options.installation.GetLength() > 0)
                    address += "&i=" + WorkerText(options.installation);
                transfer = StartDownload(address, VersionFileLimit);
            }
            // StartDownload sets state 9 when the address cannot be used, and that must not be
            // overwritten. A local file needs no transfer and goes on to state 2 as well.
            if (state == 0)
                state = 2;
            return false;

        case 2:
        {
            if (options.local.GetLength() > 0)
            {
                ReadLocalVersion();
                return false;
            }
            const int awaited = AwaitBody(VersionFileLimit, TextNoConnection, false);
            if (awaited != 0)
                return awaited == 2;
            std::string text;
            std::string error;
            // The chain sees a downloaded version file only once it has opened with the key. The
            // body belongs to the transfer, so the transfer is dropped after this call and not
            // before.
            if (!OpenStoredVersionFile(transfer->GetData(),
                                       static_cast<std::size_t>(transfer->GetBodyBytes()), *key, text, error))
            {
                DropTransfer();
                Fail(error, UpdateFailureKind::DamagedData);
                return true;
            }
            EvaluateVersion(text);
            return false;
        }

        case 3:
            // Two packets of 100 and 250 bytes give a total of 350 and a count of 2. With an empty
            // plan StartNextPacket goes straight to the commit.
            totalBytes = 0;
            for (const UpdatePacket& packet : packets)
            {
                totalBytes += packet.size;
                ++packetCount;
            }
            StartNextPacket();
            return false;

        case 4:
        {
            const int awaited = AwaitBody(UpdaterLimit, TextFailDownUpdater, false);
            if (awaited != 0)
                return awaited == 2;
            SaveUpdater();
            // SaveUpdater leaves state 5 when the file was written and 9 when it was not; only the
            // error ends the work here.
            return state == 9;
        }

        case 6:
        {
            // State 6 is entered only with a packet at the front of the list, and that packet
            // stays there until it is saved, so front() is valid. An error in saving sets state 9,
            // which the next step reports.
            const int awaited = AwaitBody(packets.front().size, TextNoConnection, true);
            if (awaited != 0)
                return awaited == 2;
            SaveFirstPacket();
            return false;
        }

        case 7:
            // Also reached after the last packet, when the list is empty and the call commits
            // instead of downloading.
            StartNextPacket();
            return false;

        case 1:
        case 5:
        case 8:
            return false;

        default:
            return true;
    }
}

int UpdateWorker::GetState()
{
    return state;
}

bool UpdateWorker::HasNoPackets()
{
    return packets.empty();
}

String UpdateWorker::GetCurrentFile()
{
    return WorkerString(currentFile);
}

String UpdateWorker::GetVersionHash()
{
    return WorkerString(chain.GetVersionHash());
}

std::u16string UpdateWorker::GetErrorText()
{
    return errorText;
}

std::int64_t UpdateWorker::GetTotalBytes()
{
    if (state == 4)
        return transfer ? transfer->GetDataSize() : 1;
    // totalBytes is filled in by state 3, so until then, and for an empty plan, the answer is 1.
    return totalBytes < 1 ? 1 : totalBytes;
}

std::int64_t UpdateWorker::GetDoneBytes()
{
    if (!transfer)
        return bytesDone;
    // The received count grows by whole chunks; what arrived, with each
    // read.
    return bytesDone + std::max<std::int64_t>(transfer->GetReceivedBytes(), transfer->GetArrivedBodyBytes());
}

int UpdateWorker::GetElapsedMs()
{
    // The unsigned difference stays right when the tick counter wraps. It moves only with Step,
    // not between steps.
    return static_cast<int>(lastStepTick - startTick);
}

int UpdateWorker::CurrentPacketIndex() const
{
    // Saved packets are erased from the front of the list: 5 planned and 3 left give index 2.
    return packetCount - static_cast<int>(packets.size());
}

// Sorts a finished transfer. Missing data or no valid status counts as a lost connection and is
// retried; a refusal by the server or a web page in place of the file ends the work at once, since
// asking again would not help. Unless the outcome is 0, the transfer is gone on return.
int UpdateWorker::CheckResponse()
{
    bool retry = false;
    if (transfer->IsOffline() || !transfer->GetData())
    {
        errorText = UpdaterTextW(TextNoData);
        retry = true;
    }
    else if (transfer->GetStatus() != 200)
    {
        errorText = WorkerWiden("Server did not have the file:\n" + url + "\nHTTP " +
                                std::to_string(transfer->GetStatus()));
        if (transfer->GetStatus() > 0)
        {
            failure = {UpdateFailureKind::ServerRefused, std::string(), transfer->GetStatus()};
            state = 9;
            // Read before DropTransfer, which deletes the transfer that supplies the text.
            if (const char* text = transfer->GetErrorText())
                UpdaterLog(text);
            DropTransfer();
            return 2;
        }
        retry = true;
    }
    else if (transfer->GetBodyBytes() >= 9 && std::memcmp(transfer->GetData(), "<!DOCTYPE", 9) == 0)
    {
        errorText = UpdaterTextW(TextNoData);
        failure.kind = UpdateFailureKind::DamagedData;
        state = 9;
        DropTransfer();
        return 2;
    }
    if (!retry)
        return 0;
    // After a true result no transfer exists, and the caller has to start one. After false the
    // error text set above stays for the offline state.
    if (Retry())
        return 1;
    state = 1;
    DropTransfer();
    return 2;
}

// Prepares another attempt but does not start it. It blocks the caller for two pauses, 200 ms
// together.
bool UpdateWorker::Retry()
{
    // A reference into the updater's shared state. This class never sets it back, so failures of
    // earlier transfers use up attempts of later ones.
    int& failureCount = Updater().failureCount;
    if (failureCount >= RetriesInAll)
    {
        UpdaterLog("offline");
        failure.kind = UpdateFailureKind::NoConnection;
        state = 1;
        return false;
    }
    // The proxy stays off for the transfers that follow, not just for this attempt.
    if (failureCount >= RetriesAsConfigured)
        useProxy = false;
    ++failureCount;
    UpdaterLog(useProxy ? "retry with proxy" : "retry without proxy");
    // The transfer ends before the shared connection is released, so it cannot still be using that
    // connection.
    DropTransfer();
    UpdaterSleep(RetryPauseMilliseconds);
    ReleaseSharedHttpConnection();
    UpdaterSleep(RetryPauseMilliseconds);
    return true;
}

// The caller owns the result and stores it in transfer. The old transfer has to be dropped first,
// because storing the new pointer deletes nothing. A null result means state 9 is set already, so
// callers set their own state before the call or test it afterwards.
HTTPTransfer* UpdateWorker::StartDownload(const std::string& address, std::int64_t limit)
{
    if (address.empty())
    {
        errorText = WorkerWiden("Couldn't download URL: no url.\n");
        failure = {UpdateFailureKind::DamagedData, std::string()};
        state = 9;
        return nullptr;
    }
    url = address;
    UpdaterLog(("download " + LogEscaped(address)).c_str());
    const std::size_t slash = address.find('/');
    if (slash == std::string::npos)
    {
        errorText = WorkerWiden("Couldn't download URL: bad format.\n" + address);
        failure = {UpdateFailureKind::DamagedData, std::string()};
        state = 9;
        return nullptr;
    }
    // "host:8080/a/b" gives server "host", port 8080 and path "/a/b"; without a colon the port is
    // 80.
    std::string server = address.substr(0, slash);
    int serverPort = 80;
    const std::size_t colon = server.find(':');
    if (colon != std::string::npos)
    {
        serverPort = std::atoi(server.c_str() + colon + 1);
        server.resize(colon);
    }
    const std::string path = address.substr(slash);
    auto* started = new HTTPTransfer(server.c_str(), serverPort, path.c_str(), nullptr,
                                     useProxy ? proxyHost.c_str() : "", useProxy ? proxyPort : 0);
    // A limit beyond what a length holds is none the receive could pass; one
    // of 0 (none for the connection) stops it at its first byte.
    started->SetBodyLimit(static_cast<int>(std::clamp<std::int64_t>(limit, 1, INT_MAX - 1)));
    // Kept as given, not clamped, so that a retry in AwaitBody asks with the same limit.
    transferLimit = limit;
    progressTick = ReadTickCount();
    progressBytes = 0;
    // The silence, window and whole-time clocks in Poll start together here, so a retry gets its
    // full time again.
    transferTick = progressTick;
    windowTick = progressTick;
    windowBytes = 0;
    return started;
}

// Serves the first packet, the next one and a retry alike: the front of the list is what has yet
// to be saved.
void UpdateWorker::StartNextPacket()
{
    // Also closes the previous download file before another is opened at the saver's download
    // path.
    DropTransfer();
    if (packets.empty())
    {
        CommitPackets();
        return;
    }
    state = 6;
    currentFile = ArchiveNameOf(packets.front().address);
    if (!packetSaver)
    {
        Fail("Nothing to save.\n");
        return;
    }
    download = std::make_unique<PacketDownloadFile>(packetSaver->DownloadPath());
    if (!download->IsOpen())
    {
        // Path and error are copied out because the reset below destroys the object that holds
        // them.
        const std::string path = download->GetPath();
        const int error = download->GetError();
        download.reset();
        FailDownloadWrite(path, error);
        return;
    }
    transfer = StartDownload(packets.front().address, packets.front().size);
    // The transfer gets a bare pointer, and download keeps the ownership. The body must have its
    // sink before the first poll.
    if (transfer)
        transfer->SetBodySink(download.get());
}

// The order of the checks decides the outcome: a failed disk write and an oversized body are
// judged before CheckResponse, so neither is taken for a lost connection and retried.
int UpdateWorker::AwaitBody(std::int64_t limit, int noTransferText, bool packet)
{
    if (!transfer)
    {
        FailWith(noTransferText);
        return 2;
    }
    const int polled = Poll(limit);
    if (polled != 0)
        return polled;
    if (download && download->HasFailed())
    {
        const std::string path = download->GetPath();
        const int error = download->GetError();
        DropTransfer();
        FailDownloadWrite(path, error);
        return 2;
    }
    if (transfer->IsOverLimit())
    {
        DropTransfer();
        Fail("Couldn't download URL: too much data.\n" + url, UpdateFailureKind::DamagedData);
        return 2;
    }
    const int response = CheckResponse();
    if (response == 1)
    {
        // A packet needs a fresh download file, as the broken attempt may have written part of
        // one. Other bodies are simply requested again from the same address.
        if (packet)
            StartNextPacket();
        else
            transfer = StartDownload(url, transferLimit);
        return 1;
    }
    if (response == 2 || !BodyFits(limit))
        return 2;
    return 0;
}

int UpdateWorker::Poll(std::int64_t limit)
{
    if (transfer->Update())
        return 0;
    // The receive itself stops at the limit; this only ends a transfer that
    // got past it all the same.
    const std::int64_t received = transfer->GetReceivedBytes();
    // The allowance leaves room for the answer's header on top of the body.
    if (received > limit + HTTPConnection::HeaderLimit)
    {
        // Deleting the transfer aborts its receive.
        DropTransfer();
        Fail("Couldn't download URL: too much data.\n" + url, UpdateFailureKind::DamagedData);
        return 2;
    }
    const std::uint32_t now = ReadTickCount();
    const std::int64_t arrived = transfer->GetArrivedBytes();
    if (arrived > progressBytes)
    {
        progressBytes = arrived;
        progressTick = now;
    }
    // The whole transfer's time: what its stated size, or without one the
    // most it may have, takes at the rate.
    const std::int64_t stated = transfer->GetDataSize();
    // A stated size above the limit buys no extra time.
    const std::int64_t size = stated > 0 ? std::min(stated, limit) : limit;
    // By default a stated 3276800 bytes may take 30000 + 100000 ms. A version file of unstated
    // size is reckoned at 1 MiB, which gives 30000 + 32000 ms. The lower bound of 1 on the rate
    // prevents a division by zero.
    const std::int64_t wholeMilliseconds =
        patience.baseMilliseconds +
        std::max<std::int64_t>(size, 0) * 1000 / std::max(patience.wholeBytesPerSecond, 1);
    const char* givenUp = nullptr;
    // Subtracting unsigned ticks stays right over a wrap of the counter.
    if (now - progressTick >= static_cast<std::uint32_t>(patience.silenceMilliseconds))
        givenUp = "no answer from ";
    else if (std::int64_t(now - transferTick) >= wholeMilliseconds)
        givenUp = "too long: ";
    else if (now - windowTick >= static_cast<std::uint32_t>(patience.windowMilliseconds))
    {
        // The defaults give 512 * 30000 / 1000 = 15360 bytes for a window; one byte less gives the
        // host up. Windows follow one another and do not slide, as each check starts a new one.
        const std::int64_t floor =
            std::int64_t(patience.floorBytesPerSecond) * patience.windowMilliseconds / 1000;
        if (arrived - windowBytes < floor)
            givenUp = "too slow: ";
        windowTick = now;
        windowBytes = arrived;
    }
    // Giving up goes straight to offline, without the attempts that Retry allows.
    if (!givenUp)
        return 1;
    // A host that sends nothing, or too little, is given up: the updater is
    // offline.
    UpdaterLog((givenUp + LogEscaped(url)).c_str());
    UpdaterLog("offline");
    DropTransfer();
    errorText = UpdaterTextW(TextNoConnection);
    failure.kind = UpdateFailureKind::NoConnection;
    state = 1;
    return 2;
}

bool UpdateWorker::BodyFits(std::int64_t limit)
{
    // A body of exactly the limit still fits.
    if (transfer->GetBodyBytes() <= limit)
        return true;
    DropTransfer();
    Fail("Couldn't download URL: too much data.\n" + url, UpdateFailureKind::DamagedData);
    return false;
}

// Takes the file as plain text, with no key applied, and lets EvaluateVersion set the next state.
// An empty file is no read error: its empty text goes to the chain.
void UpdateWorker::ReadLocalVersion()
{
    const std::string path = WorkerText(Updater().local);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        Fail("local file not found: " + path);
        return;
    }
    std::string text;
    bool good = std::fseek(file, 0, SEEK_END) == 0;
    // ftell gives -1 on failure, which the next line turns into a read error before the size is
    // used.
    const long size = good ? std::ftell(file) : -1;
    good = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (good)
    {
        text.resize(static_cast<std::size_t>(size));
        good = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    if (!good)
    {
        Fail("read error from local file: " + path);
        return;
    }
    EvaluateVersion(text);
}

void UpdateWorker::EvaluateVersion(const std::string& text)
{
    const VersionChain::Decision decision = chain.Evaluate(text, url, WorkerText(CacheBuster()));
    // Dropped before the switch because two of its branches store a new transfer.
    DropTransfer();
    switch (decision.next)
    {
        case VersionChain::Next::Error:
            Fail(decision.errorText, UpdateFailureKind::DamagedData);
            return;
        case VersionChain::Next::FetchUpdater:
            // Set before StartDownload, so that its state 9 for an unusable address stands.
            state = 4;
            updaterHash = decision.expectedHash;
            // A headless check starts no download; state 4 alone tells its caller that the updater
            // is outdated.
            if (Updater().interactive)
            {
                ownHash = decision.expectedHash;
                currentFile = decision.fileName;
                transfer = StartDownload(decision.address, UpdaterLimit);
            }
            return;
        case VersionChain::Next::FetchPrevious:
            // The state is left alone, so after a download it is still 2 and the next step awaits
            // the older version file. The walk back repeats until the chain decides otherwise.
            transfer = StartDownload(decision.address, VersionFileLimit);
            return;
        case VersionChain::Next::Plan:
            packets = chain.GetPlan();
            state = 3;
            // The saver has to be set before the plan is made, or it does not learn these lists.
            if (packetSaver)
            {
                packetSaver->SetReleaseFiles(chain.ListedFiles());
                packetSaver->SetRemovedFiles(chain.UnlistedByNewest());
            }
            if (!Updater().interactive)
            {
                // The headless check counts what is missing without fetching it. With nothing
                // missing no commit will follow, so the number is recorded here.
                packetCount = decision.missingCount;
                if (packetCount == 0)
                    RecordAccepted();
            }
            return;
    }
}

void UpdateWorker::SaveUpdater()
{
    const char* data = transfer->GetData();
    const auto size = static_cast<std::size_t>(transfer->GetBodyBytes());
    // Compared as text before any byte is written, so the expected hash has to use the same letter
    // case as DigestToHex.
    if (WorkerText(DigestToHex(Sha256Buffer(data, size))) != updaterHash)
    {
        UpdaterLog(("updater hash differs: " + LogEscaped(url)).c_str());
        DropTransfer();
        FailWith(TextFailDownUpdater);
        return;
    }
    state = 5;
    // Beside the program that runs (its real folder, not the current one):
    // the renewal replaces the updater there.
    currentFile = RealFolderOf(WorkerText(Updater().exePath)) + WorkerText(CacheBuster()) + "_" + currentFile;
    // The data still belongs to the transfer, which is therefore dropped only at the end. Mode
    // 0755 lets the new updater be run.
    if (!ReplaceWithBytes(currentFile, data, size, 0755))
    {
        // errno is read straight after the failed write, before another call can change it.
        if (IsDiskFull(errno))
        {
            failure = {UpdateFailureKind::DiskFull, RealFolderOf(WorkerText(Updater().exePath))};
            UpdaterLog(("not enough disk space in " + LogEscaped(failure.folder)).c_str());
        }
        errorText += UpdaterTextW(TextFailFileUpdate) + WorkerWiden(currentFile);
        state = 9;
    }
    DropTransfer();
}

void UpdateWorker::SaveFirstPacket()
{
    state = 7;
    const std::int64_t size = transfer->GetBodyBytes();
    // The transfer ends before its download file is read.
    std::unique_ptr<PacketDownloadFile> file = std::move(download);
    DropTransfer();
    if (!packetSaver || !file)
    {
        Fail("Nothing to save.\n");
        return;
    }
    const bool saved = packetSaver->SavePacket(packets.front(), currentFile, file->GetPath(), errorText);
    file.reset();
    if (!saved)
    {
        failure = packetSaver->GetFailure();
        // One packet that cannot be saved discards the earlier ones too, as a run's packets are
        // only put in place together.
        packetSaver->DropSaved();
        state = 9;
        return;
    }
    // Counted and erased only after a successful save, which keeps the progress and the packet
    // index in step.
    bytesDone += size;
    packets.erase(packets.begin());
}

void UpdateWorker::RecordAccepted()
{
    UpdaterState& options = Updater();
    const std::int64_t number = chain.GetNewestNumber();
    // Nothing is written for a local file, for the check option or for a number that is not
    // higher: with 40 accepted, 40 is skipped and 41 recorded.
    if (options.local.GetLength() > 0 || number <= acceptedNumber || !options.options ||
        HasOption(*options.options, "check"))
        return;
    if (RecordAcceptedUpdate(options.configFile.GetText(), WorkerText(options.versionPath), number))
        acceptedNumber = number;
    else
        UpdaterLog(
            ("cannot record update " + std::to_string(number) + " in " + WorkerText(options.configFile))
                .c_str());
}

void UpdateWorker::DropTransfer()
{
    // The transfer goes first because it may still write into the download file through its sink
    // pointer. With nothing running the call does nothing, so it can be repeated.
    delete transfer;
    transfer = nullptr;
    download.reset();
}

void UpdateWorker::CommitPackets()
{
    // An up-to-date start hashed every file once when the version file was
    // read: nothing to compare again.
    if (!chain.NewestMatched())
    {
        // Only when the disk will hold the newest release: a chain that left
        // a release out, took a file of another release of the same number,
        // or a packet that did not take, changes nothing.
        std::string mismatch;
        const PacketSaver* saver = packetSaver;
        // Maps a file's path to its saved copy, or to an empty string, so that the comparison can
        // take in files not yet in place.
        const auto saved = [saver](const std::string& path)
        { return saver ? saver->SavedFile(path) : std::string(); };
        if (!chain.VerifyNewest(mismatch, saved))
        {
            UpdaterLog(LogEscaped(mismatch).c_str());
            if (packetSaver)
                packetSaver->DropSaved();
            Fail(mismatch, UpdateFailureKind::DamagedData);
            return;
        }
    }
    // What the newest release does not list (a file of another release
    // the chain passed through) never takes a place.
    if (packetSaver && !packetSaver->CommitSaved(chain.NewestFiles(), errorText))
    {
        failure = packetSaver->GetFailure();
        // Passed on to the updater's shared state, which outlasts this worker.
        if (packetSaver->IsHalfDone())
            Updater().halfDone = true;
        state = 9;
        return;
    }
    state = 8;
    // Recorded only after the commit, so a run that failed does not raise the accepted number.
    RecordAccepted();
}

void UpdateWorker::FailDownloadWrite(const std::string& path, int error)
{
    if (IsDiskFull(error))
    {
        std::string folder = FolderOf(AbsolutePathOf(path));
        // "/data/upd/" becomes "/data/upd", while the root "/" keeps its only character.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string text = "not enough disk space in " + LogEscaped(folder);
        UpdaterLog(text.c_str());
        Fail(text + "\nthe download could not be written to " + LogEscaped(path),
             UpdateFailureKind::DiskFull);
        // Set after Fail, which replaces the whole failure and would clear the folder.
        failure.folder = folder;
        return;
    }
    UpdaterLog(("could not write the download to " + LogEscaped(path)).c_str());
    Fail("File Error: could not write the download to " + LogEscaped(path));
}

// Overwrites the earlier text and failure. It neither logs nor drops the transfer, so callers do
// both where needed.
void UpdateWorker::Fail(const std::string& text, UpdateFailureKind kind)
{
    errorText = WorkerWiden(text);
    failure = {kind, std::string()};
    state = 9;
}

void UpdateWorker::FailWith(int textId)
{
    errorText = UpdaterTextW(textId);
    // The kind goes back to None, which marks the text as one of the window's own.
    failure = UpdateFailure();
    state = 9;
}

} // namespace Fm3
