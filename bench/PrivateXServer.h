/*
 * Spawns Xvfb, reads the display number that the server reports over a pipe, and publishes it in
 * DISPLAY. EnsureXServer does this once per process through one static object, whose destructor
 * ends the child. Call it before opening a display connection, since DISPLAY is set only after the
 * number has arrived.
 */
#pragma once

// An X server of the benchmark run's own (Xvfb with a 1920 x 1080 screen),
// started on first use and stopped at exit; DISPLAY points at it.

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace FmBench
{

class XServer
{
public:
    bool Start()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The copy on descriptor 3, the one named after -displayfd, stays open across the exec,
        // while O_CLOEXEC closes the original write end there.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        const char* arguments[] = {"Xvfb",  "-displayfd", "3",   "-screen",  "0",    "1920x1080x24",
                                   "-nolisten", "tcp",    nullptr};
        const int spawned = posix_spawnp(&process, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        std::string number;
        while (spawned == 0)
        {
            // The parent has closed its write end, so a server that dies gives end of file here
            // instead of a wait of 20 seconds.
            pollfd wait{ends[0], POLLIN, 0};
            char c;
            if (::poll(&wait, 1, 20000) <= 0 || ::read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ends[0]);
        // A failed spawn leaves the pid unspecified; 0 keeps the destructor from signalling it.
        if (spawned != 0)
            process = 0;
        if (number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    ~XServer()
    {
        if (process > 0)
        {
            ::kill(process, SIGTERM);
            int status;
            ::waitpid(process, &status, 0);
        }
    }

private:
    pid_t process = 0;
};

inline bool EnsureXServer()
{
    static XServer server;
    static const bool started = server.Start();
    return started;
}

} // namespace FmBench
