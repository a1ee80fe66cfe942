#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/startup/Watchdog.h"

namespace Fm3
{

class CommandLine;
class WatchedProcess;

// A request the server sent to a child, until GetResponse collects it.
struct WatchdogRequest
{
    int id = 0;
    String processName;
    String command;
    bool failed = false;
    bool answered = false;
    Array<String> results;
};

// The requests sent to one process, in sending order.
struct WatchdogRequestList
{
    Array<WatchdogRequest*> requests{4, 4};
};

// Called when a watched program ends with a non-zero code (text "TODO"),
// when it could not be started (code -1000, text: its parameters) and when a
// child asks for the help page (code 0).
using WatchdogExitCallback = void (*)(const String& program, const String& text, int exitCode,
                                      const String& logFile);

// The parent's end of the watchdog: starts programs with two pipes as their
// standard input and output, answers their requests, sends them console
// commands and watches their exit. It never waits on a child.
class WinWatchdogServer : public Watchdog
{
public:
    WinWatchdogServer();
    ~WinWatchdogServer() override;

    void SetTimeout(int milliseconds) override;
    void SetParameter(const String& name, const String& value) override;
    String GetParameter(const String& name) override;
    String GetParameters() override;
    bool Execute(const String& name, const String& program, const String& arguments,
                 const String& logFile) override;
    void Schedule(const String& name, const String& program, const String& arguments,
                  const String& logFile) override;
    bool IsProcessFinished(const String& name, bool& finished, int& exitCode) override;
    void OpenHelpCMS() override;
    void HandleCommand() override;
    void LogToConsole(const std::u16string& text) override;
    int SendRequest(const String& process, const String& command, const Array<String>& arguments) override;
    bool GetResponse(int id, bool& failed, Array<String>& results) override;
    bool IsServer() const override { return true; }

    // Keeps name, command line and callback, and runs the request line of
    // every "command" option of the command line.
    void Initialize(const String& name, const String& commandLine, WatchdogExitCallback callback);
    // One pass over the watched processes: collects exit codes, serves the
    // running ones, and starts the schedule when nothing runs. False when
    // there is nothing left to watch.
    bool Update();
    bool Dispatch(WatchedProcess* client, const String& command, const Array<String>& arguments,
                  Array<String>& results);
    bool HandleLine(WatchedProcess* client, const String& line, Array<String>& results);
    bool RunLine(WatchedProcess* client, const String& line, String& resultText);
    // Starts program with its two pipes; takes over arguments only on success.
    WatchedProcess* StartProcess(const String& name, const String& program, CommandLine* arguments,
                                 const String& logFile);

    // "-name value" for every parameter pair, then the argument text.
    String ParameterText(const CommandLine* arguments) const;

    // The first process record under that name that has not finished, or null.
    WatchedProcess* FindRunningProcess(const String& name) const;

    int GetProcessCount() const { return processes.GetQuantity(); }
    WatchedProcess* GetProcess(int index) const { return processes[index]; }

private:
    bool StartWatched(const String& name, const String& program, CommandLine* arguments,
                      const String& logFile);
    void Serve(WatchedProcess* client);
    void HandleClientLine(WatchedProcess* client, const String& line);
    void OnAnswer(const String& processName, const Array<String>& fields);
    WatchedProcess* FindFirst(const String& name) const;
    WatchedProcess* FindLast(const String& name) const;

    Array<WatchedProcess*> processes;
    String commandLine;
    WatchdogExitCallback callback;
    Array<String> parameters;
    Array<WatchedProcess*> schedule;
    HashTable<int, WatchdogRequest*> requestsById;
    HashTable<String, WatchdogRequestList*> requestsByProcess;
    int nextRequestId;
    String name;
    int timeout;
};

} // namespace Fm3
