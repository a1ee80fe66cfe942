/*
 * Starts another program along one of two routes and builds argument text for it. With the
 * watchdog, the name and arguments go to the watchdog object in the shared updater state. Without
 * it, they are joined into one command line, cut by the same tokenizer AppendArguments uses, and
 * spawned as a child that nobody waits for.
 */
#include "tools/updater/shell/StartProgram.h"

#include "compat/os/ChildProcess.h"
#include "compat/os/ProcessInfo.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/startup/Watchdog.h"
#include "tools/updater/shell/UpdaterFiles.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Fm3
{

namespace
{

// The parts of a command line, cut at blanks and tabs with the quoting rules.
std::vector<std::string> Tokens(const char* commandLine)
{
    std::vector<std::string> tokens;
    // The tokenizer works in a writable copy, so the caller's text stays untouched; null counts as
    // an empty line and gives no tokens.
    std::string work = commandLine ? commandLine : "";
    char* cursor = nullptr;
    for (char* token = SystemCalls::Strtok(work.data(), " \t", &cursor); token;
         token = SystemCalls::Strtok(nullptr, " \t", &cursor))
    {
        if (*token != '\0')
            tokens.emplace_back(token);
    }
    return tokens;
}

} // namespace

void AppendArguments(String& text, const char* commandLine)
{
    const std::vector<std::string> tokens = Tokens(commandLine);
    for (std::size_t i = 1; i < tokens.size(); ++i)
    {
        text += ' ';
        if (tokens[i].find(' ') != std::string::npos)
            text += String("\"") + String(tokens[i].c_str()) + String("\"");
        else
            text += String(tokens[i].c_str());
    }
}

void AppendOwnArguments(String& text)
{
    AppendArguments(text, GetProcessCommandLine().c_str());
}

int StartProgramm(const String& executable, const String& arguments, bool viaWatchdog)
{
    if (executable.GetLength() == 0)
        return 3;
    Log::Info("startProgramm %s, %s, %i", executable.GetText(), arguments.GetText() ? arguments.GetText() : "",
              viaWatchdog ? 1 : 0);
    UpdaterState& state = Updater();
    if (viaWatchdog)
    {
        if (state.watchdog &&
            !state.watchdog->Execute(String("game"), executable, arguments, String("game.log")))
        {
            UpdaterLog(("could not start " + LogEscaped(executable.GetText())).c_str());
            return 1;
        }
        // A line too long for the buffer is cut to 1023 characters by snprintf; only the log entry
        // is shortened, not what was started.
        char line[1024];
        std::snprintf(line, sizeof line, "executing %s %s", executable.GetText(),
                      arguments.GetText() ? arguments.GetText() : "");
        UpdaterLog(line);
        return 0;
    }

    // By its full path: a bare name is never looked up in PATH.
    std::string program = AbsolutePathOf(executable.GetText());
    // The quotes keep a path with blanks in one token: /opt/my game/run with the arguments " -x"
    // gives two tokens, not three.
    if (program.find(' ') != std::string::npos)
        program = "\"" + program + "\"";
    const String commandLine = String(program.c_str()) + arguments;
    std::vector<std::string> tokens = Tokens(commandLine.GetText());
    // Remains the reported error if the command line yields no token and nothing is tried.
    int error = EINVAL;
    ChildProcess* child = nullptr;
    if (!tokens.empty())
    {
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        error = errno;
        if (input >= 0 && output >= 0)
            child = ChildProcess::Spawn(tokens, input, output, error);
        // The updater's own descriptors are closed whether or not the spawn worked.
        if (input >= 0)
            close(input);
        if (output >= 0)
            close(output);
    }
    if (!child)
    {
        std::string name = executable.GetText();
        name = name.substr(0, name.find(' '));
        // The closes above may have changed errno, so the saved error is put back before the
        // message is made.
        errno = error;
        LastErrorMessage(name.c_str());
        return 1;
    }
    // The program runs on by itself; the updater does not wait for it.
    delete child;
    return 0;
}

} // namespace Fm3
