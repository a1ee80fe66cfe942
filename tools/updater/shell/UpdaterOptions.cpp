/*
 * Turns the command line held in the shared state into the state's separate fields, and builds the
 * version file's path from some of them. ParseUpdaterOptions picks the run's mode in a fixed
 * order: hash, then check, execute, release and install, and reads only what that mode needs. A
 * false result can leave fields already filled. BuildVersionPath takes its parts as arguments, so
 * the caller parses first and then passes game, edition and modules on.
 */
#include "tools/updater/shell/UpdaterOptions.h"

#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

const std::size_t MaximumVersionPathLength = 255;

bool Read(CommandLine& line, const char* name, String& value)
{
    return line.GetString(name, value) != 0;
}

// A folder's path ending in neither '/' nor '\' gets a '/'.
void EndWithSeparator(String& folder)
{
    // An empty folder stays empty; adding '/' would turn it into the root folder.
    const int length = folder.GetLength();
    if (length > 0 && folder.GetText()[length - 1] != '/' && folder.GetText()[length - 1] != '\\')
        folder += '/';
}

// Reads one of the release tool's required options; a missing one is
// logged by its name.
bool ReadRequired(CommandLine& line, const char* name, String& value)
{
    if (Read(line, name, value))
        return true;
    UpdaterLog(("release: the option -" + std::string(name) + " is missing").c_str());
    return false;
}

// Reads the release tool's required options; false when one is missing.
bool ReadReleaseOptions(CommandLine& line, UpdaterState& state)
{
    bool complete = true;
    // The read stands left of && so that it runs even after an earlier one failed: every missing
    // option gets logged in one run, not just the first.
    complete = ReadRequired(line, "old_version", state.oldVersion) && complete;
    // "-old_hashes" without a value (the last argument, or another option
    // follows) is the empty text that asks for the first release: an empty
    // argument cannot be given.
    if (!Read(line, "old_hashes", state.oldHashes))
    {
        state.oldHashes = String();
        if (!HasOption(line, "old_hashes"))
        {
            UpdaterLog("release: the option -old_hashes is missing");
            complete = false;
        }
    }
    complete = ReadRequired(line, "new_version", state.newVersion) && complete;
    complete = ReadRequired(line, "new_hashes", state.newHashes) && complete;
    complete = ReadRequired(line, "source", state.source) && complete;
    complete = ReadRequired(line, "target", state.target) && complete;
    complete = ReadRequired(line, "tag", state.tag) && complete;
    complete = ReadRequired(line, "url", state.url) && complete;
    String module;
    if (Read(line, "module", module))
        state.moduleNames.push_back(module);
    if (HasFlag(line, "follow_links"))
        state.followLinks = true;
    EndWithSeparator(state.source);
    EndWithSeparator(state.target);
    return complete;
}

} // namespace

bool HasOption(CommandLine& line, const char* name)
{
    bool value = false;
    if (line.GetFlag(name, value))
        return true;
    // Found, but without a value it may take.
    return line.GetMessage() && std::strcmp(line.GetMessage(), "option requires an argument") == 0;
}

bool HasFlag(CommandLine& line, const char* name)
{
    bool value = false;
    if (line.GetFlag(name, value))
        return value;
    // GetFlag gave no value, so mere presence counts as set.
    return HasOption(line, name);
}

bool ParseUpdaterOptions()
{
    UpdaterState& state = Updater();
    if (!state.options || state.options->GetCount() < 2)
        return false;
    CommandLine& line = *state.options;
    // With "hash" given, success is returned before language, edition and game are read, so those
    // stay as they were.
    if (Read(line, "hash", state.hash))
        return true;

    // Unlike the release options, a missing one here is not logged by name; the caller only sees
    // false.
    bool complete = Read(line, "language", state.language);
    complete = Read(line, "edition", state.edition) && complete;
    complete = Read(line, "game", state.game) && complete;
    if (!complete)
        return false;
    Read(line, "gamelogfile", state.gameLogFile);
    Read(line, "bugreport", state.bugReport);

    if (HasOption(line, "check"))
    {
        // With interactive off, the execute, release and install options are not looked at, and no
        // message box or console output appears.
        state.interactive = false;
    }
    else
    {
        // "execute" wins: when it is given, neither "release" nor "install" is read here.
        if (!Read(line, "execute", state.execute))
        {
            if (HasFlag(line, "release"))
                state.release = true;
            else if (!Read(line, "install", state.install))
                return false;
        }
        // The release mark may also have been set before this call, by InitSteps when the
        // configuration could not be read.
        if (state.interactive && state.release)
        {
            if (!ReadReleaseOptions(line, state))
                return false;
        }
        else if (state.interactive && state.install.GetLength() == 0)
        {
            Read(line, "installation", state.installation);
            String module;
            // GetString returns the position of its find, and passing it back continues the search
            // after it; 0 ends the loop. Modules keep their command line order, which
            // BuildVersionPath then uses.
            for (int at = line.GetString("module", module); at != 0;
                 at = line.GetString("module", module, at))
                state.moduleNames.push_back(module);
        }
    }

    if (HasFlag(line, "test"))
        state.test = true;
    if (Read(line, "local", state.local))
        state.localFlag = true;
    if (HasFlag(line, "nohash"))
        state.nohash = true;
    Read(line, "updater", state.updater);
    return true;
}

String BuildVersionPath(const String& game, const String& edition, const std::vector<String>& modules,
                        bool test)
{
    // Game "a", edition "b" and no modules give "/a/live/b/_main.txt.bin"; with modules "x" and
    // "y" and test set, "/a/test/b/_x.y.txt.bin".
    std::string path =
        std::string("/") + game.GetText() + "/" + (test ? "test" : "live") + "/" + edition.GetText() + "/_";
    if (modules.empty())
        path += "main.";
    for (const String& module : modules)
        path += std::string(module.GetText()) + ".";
    path += "txt.bin";
    // The cut is taken from the end, so an overlong path loses its "txt.bin" ending first.
    if (path.size() > MaximumVersionPathLength)
        path.resize(MaximumVersionPathLength);
    return String(path.c_str());
}

} // namespace Fm3
