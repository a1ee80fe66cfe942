#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Fm3
{

// A started child process. Its exit status becomes one exit code: the code
// the program returned (0 to 255; negative codes arrive as 256 plus the code),
// or 128 plus the signal number when a signal ended it.
class ChildProcess
{
public:
    // Starts arguments[0] (looked up on PATH when it holds no '/') with the
    // given argument vector. The child's standard input reads from
    // standardInput and its standard output and standard error write to
    // standardOutput; every other descriptor the caller made close-on-exec
    // stays out of the child. Null on failure, with errno-style code in error.
    static ChildProcess* Spawn(const std::vector<std::string>& arguments, int standardInput,
                               int standardOutput, int& error);
    // Spawn with the standard streams on /dev/null, so that the program
    // cannot take the lines of the caller's pipes (the watchdog's).
    static ChildProcess* SpawnDetached(const std::vector<std::string>& arguments, int& error);

    // Does not wait for the child nor end it.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t GetId() const { return id; }

    // Without waiting: finished and its exit code, or still running. False
    // when the state cannot be read.
    bool QueryExit(bool& finished, int& exitCode);

    // Waits up to timeoutMilliseconds (negative: no limit) for the end; true
    // with the exit code when it has ended.
    bool Wait(int timeoutMilliseconds, int& exitCode);

    // Ends the child with SIGKILL (when it still runs) and collects it.
    // False when it had ended already or the signal could not be sent.
    bool Kill();

    // The exit code of a wait status.
    static int ExitCodeOf(int status);

private:
    explicit ChildProcess(pid_t processId) : id(processId) {}

    pid_t id;
    bool finished = false;
    int exitCode = 0;
};

} // namespace Fm3
