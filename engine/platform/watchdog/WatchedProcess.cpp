/*
 * Builds the record of a watched process from its start values, and on destruction closes the pipe
 * ends and deletes the objects it owns.
 */
#include "engine/platform/watchdog/WatchedProcess.h"

namespace Fm3
{

WatchedProcess::WatchedProcess(const String& processName, const String& programText,
                               CommandLine* argumentLine, const String& logFileName)
    : name(processName), program(programText), arguments(argumentLine), logFile(logFileName),
      lineBuffer(256, 256)
{
}

WatchedProcess::~WatchedProcess()
{
    ClosePipe(input);
    ClosePipe(output);
    delete process;
    delete arguments;
}

} // namespace Fm3
