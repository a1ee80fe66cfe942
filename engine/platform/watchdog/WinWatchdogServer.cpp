/*
 * Starts child processes, talks with them in text lines over a pair of pipes and notes how they
 * end. Update drives this and has to be called repeatedly: it checks the unfinished children for
 * their exit and lets Serve read and cut up the output of the others. A line with '<' is a
 * command, which runs through RunLine, HandleLine and Dispatch and is answered; one with '>'
 * answers the oldest open request from SendRequest, and GetResponse hands that answer out.
 * Initialize sends commands from the server's own command line down the same path, without a
 * client.
 */
#include "engine/platform/watchdog/WinWatchdogServer.h"

#include "compat/os/ChildProcess.h"
#include "compat/os/Pipe.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/watchdog/WatchdogFields.h"
#include "engine/platform/watchdog/WatchedProcess.h"
#include "engine/runtime/startup/CommandLine.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace Fm3
{

namespace
{

const int DefaultTimeout = 60000;
// The longest the server lets a child keep it waiting for room in its pipe.
const int WriteLimit = 5000;
// Given to the callback in place of an exit code when a child could not be started.
const int StartFailedCode = -1000;

// The comma expression runs the registration during static initialization and gives the constant
// its value. The constructor mentions the constant so that it counts as used.
const bool watchdogServerRegistered =
    (Watchdog::RegisterEnd(true, []() -> Watchdog* { return new WinWatchdogServer(); }), true);

bool WriteText(int descriptor, const String& text)
{
    return WritePipe(descriptor, text.GetText(), text.GetLength(), WriteLimit);
}

} // namespace

WinWatchdogServer::WinWatchdogServer()
    : processes(4, 4), callback(nullptr), parameters(8, 8), schedule(4, 4), requestsById(128),
      requestsByProcess(128), nextRequestId(0), timeout(DefaultTimeout)
{
    (void)watchdogServerRegistered;
}

WinWatchdogServer::~WinWatchdogServer()
{
    for (int i = 0; i < processes.GetQuantity(); ++i)
        delete processes[i];
    for (int i = 0; i < schedule.GetQuantity(); ++i)
        delete schedule[i];
    // Each request is reachable through both maps but is deleted through requestsById only. The
    // lists in requestsByProcess hold the same pointers, so below just the lists are deleted.
    int id = 0;
    for (WatchdogRequest** request = requestsById.GetFirst(&id); request; request = requestsById.GetNext(&id))
        delete *request;
    String key;
    for (WatchdogRequestList** list = requestsByProcess.GetFirst(&key); list;
         list = requestsByProcess.GetNext(&key))
        delete *list;
}

void WinWatchdogServer::SetTimeout(int milliseconds)
{
    timeout = milliseconds;
}

// Names and values alternate in one flat array, a name at each even index and its value right
// behind it. A name set twice is stored twice: GetParameter answers the first value, ParameterText
// lists both.
void WinWatchdogServer::SetParameter(const String& parameterName, const String& value)
{
    parameters.Append(parameterName);
    parameters.Append(value);
}

// An unknown name gives an empty string, which looks the same as a parameter set to an empty
// value.
String WinWatchdogServer::GetParameter(const String& parameterName)
{
    for (int i = 0; i + 1 < parameters.GetQuantity(); i += 2)
    {
        if (parameters[i] == parameterName)
            return parameters[i + 1];
    }
    return String();
}

String WinWatchdogServer::GetParameters()
{
    return ParameterText(nullptr);
}

// Writes the parameters as options and puts the process's own arguments behind them. Parameters
// "port", "80", "mode", "x" with the arguments "-v" give "-port 80 -mode x -v". The arguments may
// be null.
String WinWatchdogServer::ParameterText(const CommandLine* arguments) const
{
    String text;
    for (int i = 0; i + 1 < parameters.GetQuantity(); i += 2)
        text += String(i == 0 ? "-" : " -") + parameters[i] + String(" ") + parameters[i + 1];
    if (arguments && arguments->GetText().GetLength() > 0)
    {
        if (text.GetLength() > 0)
            text += ' ';
        text += arguments->GetText();
    }
    return text;
}

// The new record takes over the arguments only on success. When null is returned they still belong
// to the caller, and StartWatched deletes them.
WatchedProcess* WinWatchdogServer::StartProcess(const String& processName, const String& program,
                                                CommandLine* arguments, const String& logFile)
{
    int childInput = InvalidPipe, parentInput = InvalidPipe;
    int parentOutput = InvalidPipe, childOutput = InvalidPipe;
    // If only the second pipe fails, the first is already open, so both its ends are closed before
    // leaving.
    if (!CreatePipe(childInput, parentInput) || !CreatePipe(parentOutput, childOutput))
    {
        Log::Error("WinWatchdogServer: could not create pipe");
        ClosePipe(childInput);
        ClosePipe(parentInput);
        return nullptr;
    }

    // The program text is the child's whole command line; its options come
    // over the pipe ("GetParameters").
    const CommandLine programLine(program.GetText());
    std::vector<std::string> argv;
    for (int i = 1; i < programLine.GetCount(); ++i)
        argv.emplace_back(programLine.GetArgument(i).GetText());
    int error = 0;
    ChildProcess* child = ChildProcess::Spawn(argv, childInput, childOutput, error);
    // The server drops the child's ends whether or not the start worked. A write end of the output
    // pipe left open here would keep that pipe from reaching its end when the child exits.
    ClosePipe(childInput);
    ClosePipe(childOutput);
    if (!child)
    {
        Log::ErrorW(u"WinWatchdogServer: could not create process");
        ClosePipe(parentInput);
        ClosePipe(parentOutput);
        return nullptr;
    }

    WatchedProcess* watched = new WatchedProcess(processName, program, arguments, logFile);
    watched->input = parentInput;
    watched->output = parentOutput;
    watched->process = child;
    return watched;
}

// Takes over the arguments in either case: the record in processes owns them after a start, and
// they are deleted here after a failure.
bool WinWatchdogServer::StartWatched(const String& processName, const String& program, CommandLine* arguments,
                                     const String& logFile)
{
    WatchedProcess* watched = StartProcess(processName, program, arguments, logFile);
    if (watched)
    {
        processes.Append(watched);
        return true;
    }
    // The callback's text is built from the arguments, so this has to come before they are
    // deleted.
    if (callback)
        callback(program, ParameterText(arguments), StartFailedCode, logFile);
    delete arguments;
    return false;
}

bool WinWatchdogServer::Execute(const String& processName, const String& program, const String& arguments,
                                const String& logFile)
{
    return StartWatched(processName, program, new CommandLine(arguments.GetText()), logFile);
}

void WinWatchdogServer::Schedule(const String& processName, const String& program, const String& arguments,
                                 const String& logFile)
{
    // This record is a template: it stays in schedule without a child or pipes, and Update starts
    // processes from its values.
    schedule.Append(new WatchedProcess(processName, program, new CommandLine(arguments.GetText()), logFile));
    // From here on neither exits nor failed starts are reported, until Initialize sets a callback
    // again.
    callback = nullptr;
}

// Names need not be unique, since each start appends a record and finished ones stay in the array.
// This finds the oldest record of that name, FindLast the newest.
WatchedProcess* WinWatchdogServer::FindFirst(const String& processName) const
{
    for (int i = 0; i < processes.GetQuantity(); ++i)
    {
        if (processes[i]->name == processName)
            return processes[i];
    }
    return nullptr;
}

WatchedProcess* WinWatchdogServer::FindLast(const String& processName) const
{
    for (int i = processes.GetQuantity() - 1; i >= 0; --i)
    {
        if (processes[i]->name == processName)
            return processes[i];
    }
    return nullptr;
}

WatchedProcess* WinWatchdogServer::FindRunningProcess(const String& processName) const
{
    for (int i = 0; i < processes.GetQuantity(); ++i)
    {
        if (processes[i]->name == processName && !processes[i]->finished)
            return processes[i];
    }
    return nullptr;
}

// False means that the name is unknown. While the process runs, exitCode is left as the caller set
// it.
bool WinWatchdogServer::IsProcessFinished(const String& processName, bool& finished, int& exitCode)
{
    const WatchedProcess* watched = FindFirst(processName);
    if (!watched)
        return false;
    finished = watched->finished;
    if (watched->finished)
        exitCode = watched->exitCode;
    return true;
}

void WinWatchdogServer::OpenHelpCMS()
{
}

void WinWatchdogServer::HandleCommand()
{
}

void WinWatchdogServer::LogToConsole(const std::u16string& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    // Flushed so that the text shows at once even when the output is buffered, as it is when it
    // goes to a file.
    std::fflush(stdout);
}

// Sends a command to the newest process of that name and returns an id for GetResponse, or -1. The
// command "Quit" with the arguments "a;b" and "c" goes out as ">Quit;a\59b;c" and a line feed.
int WinWatchdogServer::SendRequest(const String& processName, const String& command,
                                   const Array<String>& arguments)
{
    WatchedProcess* watched = FindLast(processName);
    if (!watched)
    {
        Log::Error("process %s not found", processName.GetText());
        return -1;
    }
    String line = String(">") + WatchdogEscape(command);
    const String joined = WatchdogJoinFields(arguments);
    // The joined text is also empty for a single empty argument, so that sends the same line as no
    // arguments at all.
    if (joined.GetLength() > 0)
        line += String(";") + joined;
    line += '\n';
    if (!WriteText(watched->input, line))
    {
        Log::Error("could not send request!");
        return -1;
    }

    // The request is recorded only once its line is written. A failed send uses up no id and
    // leaves no entry to which a later answer could be assigned.
    WatchdogRequest* request = new WatchdogRequest;
    request->id = nextRequestId++;
    request->processName = processName;
    request->command = command;
    requestsById.Insert(request->id, request);
    WatchdogRequestList** list = requestsByProcess.Find(processName);
    if (!list)
    {
        requestsByProcess.Insert(processName, new WatchdogRequestList);
        // Looked up again because the code below needs the pointer to the list as the map stores
        // it.
        list = requestsByProcess.Find(processName);
    }
    (*list)->requests.Append(request);
    return request->id;
}

// Answers carry no id and are matched by order: the first unanswered request in the list takes the
// line. With requests 7 and 8 open, the next answer goes to 7. This relies on SendRequest
// appending in the order of sending.
void WinWatchdogServer::OnAnswer(const String& processName, const Array<String>& fields)
{
    WatchdogRequestList** list = requestsByProcess.Find(processName);
    if (!list)
        return;
    for (int i = 0; i < (*list)->requests.GetQuantity(); ++i)
    {
        WatchdogRequest* request = (*list)->requests[i];
        if (request->answered)
            continue;
        request->answered = true;
        // Anything but "OK" in the first field counts as a failure. The fields behind it are kept
        // as results in both cases.
        request->failed = fields.GetQuantity() == 0 || fields[0] != String("OK");
        for (int j = 1; j < fields.GetQuantity(); ++j)
            request->results.Append(fields[j]);
        return;
    }
}

// Hands out an answer once: after a true return the id is no longer known. False means either an
// unknown id, which is logged, or an answer still to come. The results are appended to what the
// array already holds.
bool WinWatchdogServer::GetResponse(int id, bool& failed, Array<String>& results)
{
    WatchdogRequest** found = requestsById.Find(id);
    if (!found)
    {
        Log::Error("invalid request ID queried");
        return false;
    }
    WatchdogRequest* request = *found;
    if (!request->answered)
        return false;
    for (int i = 0; i < request->results.GetQuantity(); ++i)
        results.Append(request->results[i]);
    failed = request->failed;
    // The request has to leave both the map and the list before it is deleted, or OnAnswer and the
    // destructor would reach freed memory.
    requestsById.Remove(id);
    WatchdogRequestList** list = requestsByProcess.Find(request->processName);
    if (list)
    {
        for (int i = 0; i < (*list)->requests.GetQuantity(); ++i)
        {
            if ((*list)->requests[i] == request)
            {
                (*list)->requests.Remove(i);
                break;
            }
        }
    }
    delete request;
    return true;
}

void WinWatchdogServer::Initialize(const String& serverName, const String& serverCommandLine,
                                   WatchdogExitCallback exitCallback)
{
    name = serverName;
    commandLine = serverCommandLine;
    // Set before the commands below run, so that a failed start among them is reported.
    callback = exitCallback;
    CommandLine options(commandLine.GetText());
    String line;
    // GetString returns the position from which the next search goes on, and 0 ends the loop. The
    // "command" options thus run in their order; their text is a command line without the leading
    // '<'.
    for (int at = options.GetString("command", line); at != 0; at = options.GetString("command", line, at))
    {
        Log::Info("executing '%s'", line.GetText());
        String response;
        RunLine(nullptr, line, response);
        Log::Info("response '%s'", response.GetText());
    }
}

// One pass over all the children. The result is true while a child was found running or something
// is scheduled, so with a schedule it stays true.
bool WinWatchdogServer::Update()
{
    bool running = false;
    for (int i = 0; i < processes.GetQuantity(); ++i)
    {
        WatchedProcess* watched = processes[i];
        if (watched->finished)
            continue;
        bool ended = false;
        int code = 0;
        // A child whose exit state cannot be read is treated as still running and is served.
        if (watched->process && watched->process->QueryExit(ended, code) && ended)
        {
            // An exit with code 0 is recorded without a call.
            if (code != 0 && callback)
                callback(watched->program, String("TODO"), code, watched->logFile);
            watched->finished = true;
            watched->exitCode = code;
        }
        else
        {
            running = true;
            Serve(watched);
        }
    }
    // The whole schedule starts again whenever no child is left running, so it repeats in rounds.
    // A process started by "Execute" holds up the next round as well.
    if (!running)
    {
        for (int i = 0; i < schedule.GetQuantity(); ++i)
        {
            const WatchedProcess* entry = schedule[i];
            // StartWatched takes over the arguments it gets, so each round passes a fresh copy and
            // the entry keeps its own for the next. The entry's arguments are not null, as
            // Schedule creates them.
            StartWatched(entry->name, entry->program, new CommandLine(entry->arguments->GetText().GetText()),
                         entry->logFile);
        }
    }
    return running || schedule.GetQuantity() > 0;
}

void WinWatchdogServer::Serve(WatchedProcess* client)
{
    int available = 0;
    if (!PeekPipe(client->output, available))
    {
        Log::Error("could not peek pipe");
        return;
    }
    // With nothing to read the method leaves here, since reading an empty pipe could block the
    // server.
    if (available == 0)
        return;
    std::string bytes(static_cast<std::size_t>(available), '\0');
    const int read = ReadPipe(client->output, bytes.data(), available);
    if (read < 0)
    {
        Log::Error("could not read from pipe");
        return;
    }
    // Uses the count actually read, which may be less than was available. A line can arrive in
    // pieces: "<GetPar" stays in lineBuffer until a later pass brings "ameters" and the line feed.
    // Carriage returns are dropped wherever they stand.
    for (int i = 0; i < read; ++i)
    {
        const char c = bytes[static_cast<std::size_t>(i)];
        if (c == '\r')
            continue;
        if (c != '\n')
        {
            client->lineBuffer.Append(c);
            continue;
        }
        const String line(client->lineBuffer.GetQuantity(), client->lineBuffer.GetArray());
        // Cleared only after the line was copied out, so that the next byte starts a new line.
        client->lineBuffer.RemoveAll();
        HandleClientLine(client, line);
    }
}

// The first character decides: '<' marks a command from the client, which gets an answer, and '>'
// the client's answer to a request of the server. The rest is in the field format in both cases.
void WinWatchdogServer::HandleClientLine(WatchedProcess* client, const String& line)
{
    if (line.GetLength() == 0)
    {
        Log::Error("got empty line from client");
        return;
    }
    const String rest = line.GetSubstring(1, line.GetLength() - 1);
    if (line.GetText()[0] == '<')
    {
        String resultText;
        String answer;
        if (RunLine(client, rest, resultText))
        {
            answer = String("<OK");
            // The text comes joined and escaped from RunLine, so it is added as it is. Asking for
            // the state of a running process is answered with "<OK;0;-1".
            if (resultText.GetLength() > 0)
                answer += String(";") + resultText;
        }
        else
        {
            Array<String> fields(4, 4);
            // Split again only to name the command in the log. Even an empty rest yields one
            // field, so fields[0] exists.
            WatchdogSplitFields(rest, fields);
            Log::Error("command '%s' failed, '%s'", fields[0].GetText(), resultText.GetText());
            answer = String("<ERROR;") + resultText;
        }
        answer += '\n';
        if (!WriteText(client->input, answer))
            Log::Error("could not write response!");
    }
    else if (line.GetText()[0] == '>')
    {
        Array<String> fields(4, 4);
        WatchdogSplitFields(rest, fields);
        OnAnswer(client->name, fields);
    }
    else
    {
        Log::Error("got invalid line from client '%s'", line.GetText());
    }
}

// A line with a broken escape is refused as a whole, before any command runs.
bool WinWatchdogServer::HandleLine(WatchedProcess* client, const String& line, Array<String>& results)
{
    Array<String> fields(4, 4);
    if (!WatchdogSplitFields(line, fields))
    {
        results.Append(String("could not decode"));
        return false;
    }
    // Taken out before the removal, which moves the arguments to index 0 and up as Dispatch
    // expects them.
    const String command = fields[0];
    fields.Remove(0);
    return Dispatch(client, command, fields, results);
}

bool WinWatchdogServer::RunLine(WatchedProcess* client, const String& line, String& resultText)
{
    Array<String> results(4, 4);
    const bool succeeded = HandleLine(client, line, results);
    // Joined on failure too, because the results then hold the reason that goes into the error
    // answer.
    resultText = WatchdogJoinFields(results);
    return succeeded;
}

bool WinWatchdogServer::Dispatch(WatchedProcess* client, const String& command,
                                 const Array<String>& arguments, Array<String>& results)
{
    struct Rule
    {
        const char* command;
        int arguments; // -1: any number
    };
    // The counts here are what allows the branches below to index the arguments without checking.
    // A new command needs an entry in this table as well as a branch.
    static const Rule rules[] = {
        {"Execute", 4},      {"Schedule", 4},     {"SetParameter", 2}, {"GetParameters", 0},
        {"GetParameter", 1}, {"OpenHelpCMS", -1}, {"LogToConsole", 1}, {"IsProcessFinished", 1},
    };
    const Rule* rule = nullptr;
    for (const Rule& candidate : rules)
    {
        if (command == String(candidate.command))
            rule = &candidate;
    }
    if (!rule)
    {
        Log::Error("unknown command %s", command.GetText());
        results.Append(String("unknown command"));
        return false;
    }
    // "Execute" with three arguments, for example, is refused here.
    if (rule->arguments >= 0 && arguments.GetQuantity() != rule->arguments)
    {
        results.Append(String("invalid number of arguments"));
        return false;
    }

    const String verb(rule->command);
    // A failed start adds no result, so the client reads "<ERROR;" with nothing behind it.
    if (verb == String("Execute"))
        return Execute(arguments[0], arguments[1], arguments[2], arguments[3]);
    if (verb == String("Schedule"))
    {
        Schedule(arguments[0], arguments[1], arguments[2], arguments[3]);
        return true;
    }
    if (verb == String("SetParameter"))
    {
        SetParameter(arguments[0], arguments[1]);
        return true;
    }
    if (verb == String("GetParameters"))
    {
        // A client sees the shared parameters followed by the arguments it was started with.
        // Without a client there are only the parameters.
        results.Append(ParameterText(client ? client->arguments : nullptr));
        return true;
    }
    if (verb == String("GetParameter"))
    {
        results.Append(GetParameter(arguments[0]));
        return true;
    }
    if (verb == String("OpenHelpCMS"))
    {
        // This is the one place that calls the callback with code 0: Update reports only other
        // codes, and a failed start has its own.
        if (callback)
            callback(client ? client->program : String(), String("TODO"), 0,
                     client ? client->logFile : String());
        return true;
    }
    if (verb == String("LogToConsole"))
    {
        std::u16string wide;
        Utf8ToWide(wide, std::string_view(arguments[0].GetText(),
                                          static_cast<std::size_t>(arguments[0].GetLength())));
        LogToConsole(wide);
        return true;
    }
    // "IsProcessFinished"
    const WatchedProcess* watched = FindFirst(arguments[0]);
    // An unknown process fails without a result text.
    if (!watched)
        return false;
    String finished, code;
    IntToString(finished, watched->finished ? 1 : 0, 1);
    // A process that still runs gives "0" and "-1"; one that ended with code 3 gives "1" and "3".
    // Since -1 may also be a real exit code, the first field is the one to test.
    IntToString(code, watched->finished ? watched->exitCode : -1, 1);
    results.Append(finished);
    results.Append(code);
    return true;
}

} // namespace Fm3
