/*
 * Carries a program's watchdog calls to its parent as lines of text fields and runs the console
 * commands the parent sends back. The calls that need the parent build an argument list and hand
 * it to Call, which writes one line and blocks until WaitForLine has an answer or gives up.
 * ReadPipe gathers incoming bytes in lineBuffer, and SortLine moves each finished line to answers
 * or requests. A request arriving during such a wait therefore stays queued until HandleCommand
 * runs. Answers carry no number and are matched by order alone, and no lock guards the queues, so
 * calls must not overlap.
 */
#include "engine/platform/watchdog/WinWatchdogStub.h"

#include "compat/os/Pipe.h"
#include "compat/os/TerminationSignals.h"
#include "compat/os/ThreadGroup.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/ConsoleCommand.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/watchdog/WatchdogFields.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Fm3
{

namespace
{

const int DefaultTimeout = 3000;
const int PollInterval = 5;

// The comma operator makes the registration part of a bool initializer, so it runs during static
// initialization without an explicit call.
const bool registered =
    (Watchdog::RegisterEnd(false, []() -> Watchdog* { return new WinWatchdogStub(); }), true);

int ToInteger(const String& text)
{
    return std::atoi(text.GetText());
}

} // namespace

WinWatchdogStub::WinWatchdogStub() : WinWatchdogStub(STDIN_FILENO, STDOUT_FILENO)
{
}

// The descriptors are only stored; the stub never closes them, so they must stay open as long as
// it is used.
WinWatchdogStub::WinWatchdogStub(int inputDescriptor, int outputDescriptor)
    : lineBuffer(256, 256), answers(4, 4), requests(4, 4), timeout(DefaultTimeout), input(inputDescriptor),
      output(outputDescriptor)
{
    (void)registered;
}

WinWatchdogStub::~WinWatchdogStub() = default;

// The limit applies to waiting for an answer and is also passed to each pipe write.
void WinWatchdogStub::SetTimeout(int milliseconds)
{
    timeout = milliseconds;
}

// Reads only as many bytes as are already waiting, so polling does not block. An open but silent
// pipe counts as success; false means the pipe cannot be peeked or read. An unfinished line stays
// in lineBuffer for the next pass: after "<OK;1\n>he", one answer is queued and ">he" waits for
// its rest.
bool WinWatchdogStub::ReadPipe()
{
    int available = 0;
    if (!PeekPipe(input, available))
        return false;
    if (available == 0)
        return true;
    std::string bytes(static_cast<std::size_t>(available), '\0');
    // The qualifier is needed because the member of the same name hides the free function.
    const int read = Fm3::ReadPipe(input, bytes.data(), available);
    if (read < 0)
    {
        Log::Error("could not read from pipe");
        return false;
    }
    for (int i = 0; i < read; ++i)
    {
        const char c = bytes[static_cast<std::size_t>(i)];
        if (c == '\r')
            continue;
        if (c == '\n')
            SortLine();
        else
            lineBuffer.Append(c);
    }
    return true;
}

void WinWatchdogStub::SortLine()
{
    const String line(lineBuffer.GetQuantity(), lineBuffer.GetArray());
    // Emptied before the line is judged, so a rejected line cannot leak into the next one.
    lineBuffer.RemoveAll();
    if (line.GetLength() == 0)
        Log::Error("got empty line from server");
    else if (line.GetText()[0] == '<')
        answers.Append(line.GetSubstring(1, line.GetLength() - 1));
    else if (line.GetText()[0] == '>')
        requests.Append(line.GetSubstring(1, line.GetLength() - 1));
    else
        Log::Error("got line with wrong format %s", line.GetText());
}

String WinWatchdogStub::WaitForLine()
{
    // This first lap is discarded; it restarts the measurement so that time before the wait is not
    // counted.
    timer.Lap(0);
    double waited = 0.0;
    while (answers.GetQuantity() == 0)
    {
        if (!ReadPipe())
        {
            Log::Error("WinWatchdogStub: eof");
            break;
        }
        // A program asked to end waits for no answer: its start ends next.
        if (IsTerminationRequested())
        {
            Log::Error("WinWatchdogStub: stopped waiting for the answer, the program was asked to end");
            break;
        }
        ThreadGroup::Sleep(PollInterval);
        waited += timer.Lap(0);
        // Laps are in seconds, the limit in milliseconds: with a limit of 3000, a waited of 3.002
        // gives 3002 and ends the wait. An answer read in this same pass wins over the timeout.
        if (answers.GetQuantity() == 0 && waited * 1000.0 > timeout)
        {
            Log::Error("WinWatchdogStub: timeout %d", timeout);
            break;
        }
    }
    // Tests the queue and not the reason the loop ended, so an answer read just before a
    // termination request is still returned.
    if (answers.GetQuantity() == 0)
        return String();
    const String answer = answers[0];
    answers.Remove(0);
    return answer;
}

bool WinWatchdogStub::WriteLine(const String& line)
{
    return WritePipe(output, line.GetText(), line.GetLength(), timeout);
}

// The command "Execute" with arguments a and b goes out as "<Execute;a;b" and a newline. Only the
// arguments are escaped, not the command. The results array is emptied before the arguments are
// read, so the two must not be the same array.
bool WinWatchdogStub::Call(const String& command, const Array<String>& arguments, Array<String>& results)
{
    results.RemoveAll();
    String line = String("<") + command;
    for (int i = 0; i < arguments.GetQuantity(); ++i)
        line += String(";") + WatchdogEscape(arguments[i]);
    line += '\n';

    // Without a readable pipe from a parent nobody could answer: the request
    // is not written at all (it would only end up on a terminal). Answers a
    // parent sent ahead before it closed the pipe (one that writes every
    // answer at once and ends, as a start by hand does) are still taken,
    // oldest first.
    int available = 0;
    String answer;
    const bool readable = PeekPipe(input, available);
    if (!readable && answers.GetQuantity() > 0)
    {
        answer = answers[0];
        answers.Remove(0);
    }
    else if (!readable)
        Log::Error("WinWatchdogStub: eof");
    else if (WriteLine(line))
        answer = WaitForLine();
    else
    {
        // The request could not go out (standard output on a full disk or
        // closed): a parent that wrote its answers ahead still gave this
        // one, and nobody answers a request that was never seen.
        Log::Error("WinWatchdogStub: could not write the request %s", command.GetText());
        // The return value does not matter here: the call only moves bytes already in the pipe
        // into the queues.
        ReadPipe();
        if (answers.GetQuantity() > 0)
        {
            answer = answers[0];
            answers.Remove(0);
        }
    }

    if (!WatchdogSplitFields(answer, results))
    {
        // A field cut at an escape the protocol does not know would lose
        // what follows it (options, results): the whole answer is refused.
        Log::Error("WinWatchdogStub: refused the answer to %s, it holds an escape the pipe does not know: %s",
                   command.GetText(), answer.GetText());
        results.RemoveAll();
        results.Append(String("ERROR"));
        results.Append(String("could not decode"));
        return false;
    }
    if (results.GetQuantity() > 0 && results[0] == String("OK"))
    {
        // Dropping the status lets callers index the payload from 0: "OK;1;0" leaves "1" and "0".
        results.Remove(0);
        return true;
    }
    return false;
}

// Serves at most one request per call, so the program has to call it repeatedly to drain the
// queue. Requests queued earlier are served even when the pipe can no longer be read.
void WinWatchdogStub::HandleCommand()
{
    ReadPipe();
    if (requests.GetQuantity() == 0)
        return;
    const String line = requests[0];
    requests.Remove(0);
    Log::Info("got request line %s", line.GetText());

    Array<String> fields(4, 4);
    WatchdogSplitFields(line, fields);
    const String command = fields[0];
    fields.Remove(0);
    Array<String> output(4, 4);
    const bool succeeded = ExecuteConsoleCommand(command, fields, output);
    const String joined = WatchdogJoinFields(output);
    if (!succeeded)
        Log::Error("command '%s' failed, '%s'", command.GetText(), joined.GetText());

    // The ">" marks this line as a reply to the parent's request, while the program's own requests
    // start with "<".
    String answer(succeeded ? ">OK" : ">ERROR");
    if (output.GetQuantity() > 0)
        answer += String(";") + joined;
    answer += '\n';
    WriteLine(answer);
}

void WinWatchdogStub::SetParameter(const String& name, const String& value)
{
    Array<String> arguments(2, 2);
    arguments.Append(name);
    arguments.Append(value);
    Array<String> results;
    Call("SetParameter", arguments, results);
}

String WinWatchdogStub::GetParameter(const String& name)
{
    const std::string key(name.GetText(), static_cast<std::size_t>(name.GetLength()));
    const auto known = parameters.find(key);
    if (known != parameters.end())
        return known->second;
    Array<String> arguments(1, 1);
    arguments.Append(name);
    Array<String> results;
    if (!Call("GetParameter", arguments, results))
        return String();
    const String value = results.GetQuantity() > 0 ? results[0] : String();
    // Reached only after an "OK", so a failed ask is not remembered and the parent is asked again
    // next time. An "OK" without a value is stored as an empty string.
    parameters[key] = value;
    return value;
}

String WinWatchdogStub::GetParameters()
{
    Array<String> arguments(1, 1);
    Array<String> results;
    if (!Call("GetParameters", arguments, results) || results.GetQuantity() == 0)
        return String();
    return results[0];
}

bool WinWatchdogStub::Execute(const String& name, const String& program, const String& arguments,
                              const String& logFile)
{
    Array<String> fields(4, 4);
    fields.Append(name);
    fields.Append(program);
    fields.Append(arguments);
    fields.Append(logFile);
    Array<String> results;
    return Call("Execute", fields, results);
}

void WinWatchdogStub::Schedule(const String& name, const String& program, const String& arguments,
                               const String& logFile)
{
    Array<String> fields(4, 4);
    fields.Append(name);
    fields.Append(program);
    fields.Append(arguments);
    fields.Append(logFile);
    Array<String> results;
    Call("Schedule", fields, results);
}

// Needs exactly two fields after the status: "1" and "0" mean finished with exit code 0. When it
// returns false, finished and exitCode keep their old values.
bool WinWatchdogStub::IsProcessFinished(const String& name, bool& finished, int& exitCode)
{
    Array<String> arguments(1, 1);
    arguments.Append(name);
    Array<String> results;
    if (!Call("IsProcessFinished", arguments, results) || results.GetQuantity() != 2)
        return false;
    finished = ToInteger(results[0]) != 0;
    exitCode = ToInteger(results[1]);
    return true;
}

void WinWatchdogStub::OpenHelpCMS()
{
    Array<String> arguments(1, 1);
    Array<String> results;
    Call("OpenHelpCMS", arguments, results);
}

void WinWatchdogStub::LogToConsole(const std::u16string& text)
{
    // Characters UTF-8 cannot carry arrive as '?', the rest of the text intact.
    std::string utf8;
    WideToUtf8(utf8, text);
    Array<String> arguments(1, 1);
    arguments.Append(String(static_cast<int>(utf8.size()), utf8.data()));
    Array<String> results;
    Call("LogToConsole", arguments, results);
}

// Returns the id to pass to GetResponse, or -1 when the call fails or brings no field. With two or
// more fields the id is the second, otherwise the only one.
int WinWatchdogStub::SendRequest(const String& process, const String& command, const Array<String>& arguments)
{
    Array<String> fields(4, 4);
    fields.Append(process);
    fields.Append(command);
    for (int i = 0; i < arguments.GetQuantity(); ++i)
        fields.Append(arguments[i]);
    Array<String> results;
    if (!Call("SendRequest", fields, results) || results.GetQuantity() == 0)
        return -1;
    return ToInteger(results[results.GetQuantity() >= 2 ? 1 : 0]);
}

bool WinWatchdogStub::GetResponse(int id, bool& failed, Array<String>& results)
{
    String number;
    IntToString(number, id, 1);
    Array<String> arguments(1, 1);
    arguments.Append(number);
    Array<String> answer;
    if (!Call("GetResponse", arguments, answer))
        return false;
    // Call has already removed the outer status, so this first field is the status of the request
    // itself: "OK;OK;a" yields failed false and the result "a".
    failed = answer.GetQuantity() == 0 || answer[0] != String("OK");
    if (!failed)
    {
        // Results are added behind whatever the caller's array already holds; a failed request
        // adds none.
        for (int i = 1; i < answer.GetQuantity(); ++i)
            results.Append(answer[i]);
    }
    return true;
}

} // namespace Fm3
