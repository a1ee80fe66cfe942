#pragma once

#include "compat/os/ChildProcess.h"
#include "compat/os/Pipe.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/startup/CommandLine.h"

namespace Fm3
{

// A process the watchdog server started (or will start, when scheduled):
// what it was started with, whether it has finished and with which code,
// and the server's ends of its standard input and output.
class WatchedProcess
{
public:
    // Takes over arguments (may be null).
    WatchedProcess(const String& name, const String& program, CommandLine* arguments, const String& logFile);
    // Closes the pipe ends; a running child is left running.
    ~WatchedProcess();

    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    String name;
    String program;
    CommandLine* arguments;
    String logFile;
    bool finished = false;
    int exitCode = 0;
    int input = InvalidPipe;  // writes to the child's standard input
    int output = InvalidPipe; // reads the child's standard output and error
    ChildProcess* process = nullptr;
    Array<char> lineBuffer;
};

} // namespace Fm3
