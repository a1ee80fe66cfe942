/*
 * Starts programs with posix_spawnp and follows them with waitpid until their status has been
 * collected. Spawn does the launching and SpawnDetached calls it with /dev/null streams. QueryExit
 * is the one place that collects the child; Wait polls it and Kill goes through both. The first
 * collected status is stored in the object, so later queries answer from there.
 */
#include "compat/os/ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Fm3
{

ChildProcess* ChildProcess::Spawn(const std::vector<std::string>& arguments, int standardInput,
                                  int standardOutput, int& error)
{
    error = 0;
    if (arguments.empty() || arguments[0].empty() || standardInput < 0 || standardOutput < 0)
    {
        error = EINVAL;
        return nullptr;
    }
    // The pointers borrow the strings of arguments, which outlive the spawn call; the list must
    // end in a null pointer.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if ((error = posix_spawn_file_actions_init(&actions)) != 0)
        return nullptr;
    // dup2 onto the standard numbers clears close-on-exec on the copies.
    error = posix_spawn_file_actions_adddup2(&actions, standardInput, STDIN_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, standardOutput, STDOUT_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, standardOutput, STDERR_FILENO);

    // The child starts with default signal handling and an empty mask,
    // whatever this process had set up.
    posix_spawnattr_t attributes;
    if (error == 0)
        error = posix_spawnattr_init(&attributes);
    if (error != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return nullptr;
    }
    // Ignored signals and the signal mask would otherwise be inherited across exec. SIGKILL and
    // SIGSTOP leave the set because their action cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return nullptr;
    return new ChildProcess(child);
}

ChildProcess* ChildProcess::SpawnDetached(const std::vector<std::string>& arguments, int& error)
{
    error = EINVAL;
    if (arguments.empty())
        return nullptr;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    error = errno;
    ChildProcess* child = nullptr;
    if (input >= 0 && output >= 0)
        child = Spawn(arguments, input, output, error);
    // The child holds its own duplicates by now, so the parent's descriptors are closed whether or
    // not the spawn worked.
    if (input >= 0)
        close(input);
    if (output >= 0)
        close(output);
    return child;
}

ChildProcess::~ChildProcess() = default;

int ChildProcess::ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137, the convention of shells.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}

bool ChildProcess::QueryExit(bool& isFinished, int& code)
{
    // A child can be collected only once: another waitpid on its id would fail, so a finished
    // child is answered from the stored code.
    if (!finished)
    {
        int status = 0;
        pid_t result;
        do
        {
            result = waitpid(id, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            return false;
        // With WNOHANG a result of 0 means that the child still runs, which leaves finished unset.
        if (result == id)
        {
            finished = true;
            exitCode = ExitCodeOf(status);
        }
    }
    isFinished = finished;
    if (finished)
        code = exitCode;
    return true;
}

bool ChildProcess::Wait(int timeoutMilliseconds, int& code)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        bool done = false;
        if (!QueryExit(done, code))
            return false;
        if (done)
            return true;
        // Tested after the query, so a timeout of 0 still checks the child once. A negative
        // timeout never gets as far as the deadline.
        if (timeoutMilliseconds >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ChildProcess::Kill()
{
    bool done = false;
    int code = 0;
    // Once collected, the id may belong to another process, so a finished child is sent no signal.
    if (QueryExit(done, code) && done)
        return false;
    if (kill(id, SIGKILL) != 0)
        return false;
    // SIGKILL cannot be caught or blocked; the wait without limit collects the child so that no
    // zombie remains.
    Wait(-1, code);
    return true;
}

} // namespace Fm3
