#include "tools/updater/shell/UpdaterShell.h"

#include "compat/os/NamedMutex.h"
#include "engine/crypto/RandomBytes.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/engine/UpdateWorker.h"
#include "tools/updater/key/BuildSettings.h"
#include "tools/updater/key/UpdateKey.h"
#include "tools/updater/packet/CommitJournal.h"
#include "tools/updater/packet/LocalArchive.h"
#include "tools/updater/packet/PacketInstaller.h"
#include "tools/updater/release/FileHash.h"
#include "tools/updater/release/ReleaseBuilder.h"
#include "tools/updater/shell/StartProgram.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterMutex.h"
#include "tools/updater/shell/UpdaterOptions.h"
#include "tools/updater/shell/UpdaterState.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <strings.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char* const ProgramFileName = UpdaterProgramName;

// Ends the HTTP client, the shared connection first: the shutdown ends
// every connection and waits for their ends, and a later start (another
// check in the same process) must not find it.
void StopHttpClient()
{
    ReleaseSharedHttpConnection();
    HTTPConnection::shutdown();
}

void ReplaceOptions(const String& text)
{
    UpdaterState& state = Updater();
    delete state.options;
    state.options = new CommandLine(text.GetText());
}

// Replaces the program "updater" in the own folder by the running file and
// starts it with "-delete" naming the own file. Always false: the run ends.
bool RenewUpdater(const String& exePath)
{
    UpdaterLog("renew updater");
    const std::string own = exePath.GetText();
    // The updater that was run lies beside the new one, which it saved
    // there; the new one is started by its full path, never looked up.
    const std::string target = RealFolderOf(own) + ProgramFileName;
    const int waited = WaitUntilWritable(target);
    const bool replaced = (waited == 0 || waited == ENOENT) && ReplaceWithCopy(own, target);
    const int error = errno;
    ReleaseUpdaterMutex();
    if (!replaced)
    {
        const std::string message = std::string("failed updater ") + target;
        errno = error;
        LastErrorMessage(message.c_str());
        return false;
    }
    String arguments = String(" -delete \"") + String(AbsolutePathOf(own).c_str()) + String("\"");
    AppendOwnArguments(arguments);
    StartProgramm(String(target.c_str()), arguments, false);
    return false;
}

// The options from the configuration file: the exe path, a line feed and
// the file's text, which gains an installation id on first use. False when
// the file cannot be read.
bool UseConfiguration(const String& exePath)
{
    UpdaterState& state = Updater();
    String text;
    if (!ReadUpdaterConfig(state.configFile.GetText(), text))
        return false;
    const String prefix = String("\"") + exePath + String("\"\n");
    ReplaceOptions(prefix + text);
    if (!HasOption(*state.options, "installation"))
    {
        std::uint8_t id[16];
        FillRandomBytes(id, sizeof id);
        String encoded;
        Base64EncodeBytes(encoded, id, sizeof id);
        text += String("\n-installation ") + encoded;
        if (!WriteUpdaterConfig(state.configFile.GetText(), text))
            LastErrorMessage(state.configFile.GetText());
        ReplaceOptions(prefix + text);
    }
    return true;
}

// Deletes the file a renewal left, once it can be written (its program may
// still be ending).
void DeleteLeftFile(const String& name)
{
    UpdaterLog(("deletefile " + LogEscaped(name.GetText() ? name.GetText() : "")).c_str());
    if (WaitUntilWritable(name.GetText()) != 0 || unlink(name.GetText()) != 0)
        LastErrorMessage((String("failed temp file ") + name).GetText());
}

// What a run killed halfway left behind: a commit cut short (finished or
// undone), the temporary files of an install, the folders it moved aside and
// a packet's download in the install folder (the current one),
// and beside the program those of a renewal and an updater saved but never
// started.
void RemoveLeftovers(const std::string& exePath)
{
    // A commit cut short first: its journal names temporary files and what
    // went aside, which must stay until it is finished or undone.
    if (CommitJournal::Recover(std::string()) == CommitJournal::Recovery::Failed)
    {
        Updater().halfDone = true;
        return;
    }
    RemoveTemporaryFiles(std::string());
    // Whatever lies there (a link too, never followed): the download is
    // written into a new file of its own.
    if (EntryExists(DownloadFileName) && RemoveEntry(DownloadFileName))
        UpdaterLog((std::string("removed ") + DownloadFileName).c_str());
    const std::string programFolder = RealFolderOf(exePath);
    DIR* listing = opendir(programFolder.c_str());
    while (const dirent* entry = listing ? readdir(listing) : nullptr)
    {
        const std::string name = entry->d_name;
        const std::string path = programFolder + name;
        struct stat status{};
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if ((IsTemporaryFileName(name) || IsSavedUpdaterName(name)) && unlink(path.c_str()) == 0)
            UpdaterLog(("removed " + LogEscaped(path)).c_str());
    }
    if (listing)
        closedir(listing);
}

bool FinishOneShot()
{
    UpdaterState& state = Updater();
    if (state.errorText.empty())
        return true;
    std::string narrow;
    for (char16_t c : state.errorText)
        narrow += c >= 256 ? '?' : static_cast<char>(c);
    LastErrorMessage(narrow.c_str());
    return false;
}

bool InitSteps(const char* commandLine)
{
    UpdaterState& state = Updater();
    UpdaterLog("init");
    CommandLine given(commandLine);
    state.exePath = given.GetArgument(1);

    if (strcasecmp(FileNameOf(state.exePath.GetText()).c_str(), ProgramFileName) != 0)
        return RenewUpdater(state.exePath);
    InitUpdateKey();

    if (HasOption(given, "check"))
    {
        // The check reads no options from the configuration file, but the
        // update number accepted in it still holds.
        given.GetString("config", state.configFile);
        ReplaceOptions(String(commandLine));
    }
    else
    {
        given.GetString("config", state.configFile);
        if (!UseConfiguration(state.exePath))
        {
            if (HasFlag(given, "release"))
                state.release = true;
            if (!state.release && !HasOption(given, "hash"))
            {
                ConsolePrint("bad config file");
                return false;
            }
            UpdaterLog("bad config file ignored.");
            ReplaceOptions(String(commandLine));
        }
    }

    // The file a renewal left is named on the command line of the renewed
    // updater, which the configuration's options do not hold.
    if (!state.options->GetString("delete", state.deleteFile))
        given.GetString("delete", state.deleteFile);
    if (!ParseUpdaterOptions())
        return false;

    // A one-shot mode shows its errors with the system's text of the last
    // error: only one of its own failures may leave one.
    errno = 0;
    if (state.hash.GetLength() > 0)
    {
        WriteFileHash(state.hash.GetText());
        return FinishOneShot();
    }

    state.versionPath = BuildVersionPath(state.game, state.edition, state.moduleNames, state.test);

    if (state.install.GetLength() > 0)
    {
        InstallLocalArchive(
            std::string(state.install.GetText(), static_cast<std::size_t>(state.install.GetLength())));
        return FinishOneShot();
    }
    if (state.release)
    {
        BuildRelease();
        return FinishOneShot();
    }

    if (!AcquireUpdaterMutex())
        return false;
    if (state.interactive && state.deleteFile.GetLength() > 0)
        DeleteLeftFile(state.deleteFile);
    if (state.interactive)
        RemoveLeftovers(state.exePath.GetText());
    if (state.halfDone)
    {
        // No update on top of it, and no game on it: the next start tries
        // again.
        const char* const text = "An interrupted update could not be undone in the install folder";
        UpdaterLog(text);
        UpdaterMessageBox(text);
        ReleaseUpdaterMutex();
        return false;
    }
    UpdaterLog("connect");
    HTTPConnection::startup(false);
    delete state.worker;
    std::string host;
    int port = 80;
    SplitUpdateHost(GetUpdateHost(), host, port);
    state.worker = new UpdateWorker(String(host.c_str()), port);
    static PacketInstaller installer;
    state.worker->SetPacketSaver(&installer);
    return true;
}

} // namespace

bool UpdaterInit(const char* commandLine)
{
    try
    {
        return InitSteps(commandLine);
    }
    catch (const std::exception& error)
    {
        UpdaterMessageBox(error.what());
        ReleaseUpdaterMutex();
        return false;
    }
}

void UpdaterExit()
{
    UpdaterState& state = Updater();
    StopHttpClient();
    const bool starts = state.interactive && state.programToStart.GetLength() > 0;
    const bool game = starts && state.programToStart == state.execute && state.execute.GetLength() > 0;
    // The game runs under the lock: no second updater may change its files
    // while it runs (UpdaterMain lets go once it has ended). A renewed
    // updater needs the lock itself.
    if (!game)
        ReleaseUpdaterMutex();
    if (starts && StartProgramm(state.programToStart, state.programArguments, game) != 0)
    {
        ReleaseUpdaterMutex();
        state.gameNotStarted = game;
    }
}

void UpdaterCleanup()
{
    UpdaterState& state = Updater();
    for (String* value : {&state.exePath, &state.game, &state.edition, &state.language, &state.execute,
                          &state.install, &state.hash, &state.deleteFile, &state.local, &state.updater,
                          &state.oldVersion, &state.oldHashes, &state.newVersion, &state.newHashes, &state.source,
                          &state.target, &state.tag, &state.url})
        *value = String();
    state.moduleNames.clear();
    delete state.worker;
    state.worker = nullptr;
    // The options stay until the next start replaces them: the crash report,
    // which the watchdog calls after the exit path, sends them.
}

void SetGameToStart()
{
    UpdaterState& state = Updater();
    if (state.execute.GetLength() == 0)
        return;
    if (state.halfDone)
    {
        UpdaterLog("the game is not started: the install folder holds files of two releases");
        return;
    }
    state.programToStart = state.execute;
    state.programArguments = String();
    AppendOwnArguments(state.programArguments);
}

void RestartUpdater(const String& savedUpdater)
{
    UpdaterState& state = Updater();
    state.programToStart = savedUpdater;
    UpdaterLog((String("restart ") + savedUpdater).GetText());
    state.programArguments = String();
    AppendOwnArguments(state.programArguments);
    StopHttpClient();
}

} // namespace Fm3
