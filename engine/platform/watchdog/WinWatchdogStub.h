#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/runtime/startup/Watchdog.h"

#include <map>
#include <string>

namespace Fm3
{

// The watched program's end of the watchdog: requests to the parent as "<"
// lines on standard output, the parent's answers as "<" lines and its own
// requests as ">" lines on standard input. Without a parent (standard input
// is no pipe, or the parent closed it) every call fails at once.
class WinWatchdogStub : public Watchdog
{
public:
    WinWatchdogStub();
    ~WinWatchdogStub() override;

    void SetTimeout(int milliseconds) override;
    void SetParameter(const String& name, const String& value) override;
    // Asks the parent once per name: a parameter it answered keeps that
    // answer for every later ask, whatever was asked in between.
    String GetParameter(const String& name) override;
    String GetParameters() override;
    bool Execute(const String& name, const String& program, const String& arguments,
                 const String& logFile) override;
    void Schedule(const String& name, const String& program, const String& arguments,
                  const String& logFile) override;
    bool IsProcessFinished(const String& name, bool& finished, int& exitCode) override;
    void OpenHelpCMS() override;
    // Serves the oldest request of the parent, if one has come, with the
    // registered console commands.
    void HandleCommand() override;
    void LogToConsole(const std::u16string& text) override;
    int SendRequest(const String& process, const String& command, const Array<String>& arguments) override;
    bool GetResponse(int id, bool& failed, Array<String>& results) override;
    bool IsServer() const override { return false; }

    // Sends one request and waits for its answer (up to the timeout). True
    // when the answer is "OK"; results then holds the answer's other fields.
    // Otherwise results holds every field of the answer ("ERROR" and its
    // message), or one empty field when no answer came.
    bool Call(const String& command, const Array<String>& arguments, Array<String>& results);

protected:
    // An end on other descriptors than standard input and output.
    WinWatchdogStub(int inputDescriptor, int outputDescriptor);

private:
    bool ReadPipe();
    void SortLine();
    String WaitForLine();
    bool WriteLine(const String& line);

    Array<char> lineBuffer;
    Array<String> answers;
    Array<String> requests;
    // The parameters the parent answered, by name.
    std::map<std::string, String> parameters;
    int timeout;
    PerformanceTimer timer;
    int input;
    int output;
};

} // namespace Fm3
