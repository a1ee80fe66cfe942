/*
 * Records the first SIGINT or SIGTERM in an atomic that the program polls, and can back it with a
 * SIGALRM that ends a process too slow to finish. A deadline is accepted only after an install,
 * and the last remove restores the saved handlers and clears the state.
 */
#include "compat/os/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Set from whichever thread takes the signal, read by the main thread.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

std::atomic<unsigned> deadline{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read in a signal handler");

struct sigaction previousInterrupt;
struct sigaction previousTerminate;
struct sigaction previousAlarm;
bool alarmInstalled = false;
// A plain int, so installs, removes and deadline calls must not run at the same time on different
// threads.
int installs = 0;

void WriteAll(const char* text)
{
    for (std::size_t done = 0, length = std::strlen(text); done < length;)
    {
        const ssize_t written = write(STDERR_FILENO, text + done, length - done);
        if (written <= 0 && errno != EINTR)
            return;
        if (written > 0)
            done += static_cast<std::size_t>(written);
    }
}

// The deadline passed: nothing but write and _exit, whatever the process
// holds.
void OnDeadline(int)
{
    char seconds[16];
    unsigned value = deadline.load();
    int length = 0;
    char digits[16];
    // The digits are made by hand because the printf family may not be used in a signal handler.
    // They come out last first: 30 is stored as '0', '3' and turned round below.
    do
    {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && length < 15);
    for (int i = 0; i < length; ++i)
        seconds[i] = digits[length - 1 - i];
    seconds[length] = '\0';
    WriteAll(program_invocation_short_name);
    WriteAll(": did not end within ");
    WriteAll(seconds);
    WriteAll(" s of the request to end it; ended at once\n");
    const int signal = requested.load();
    // SIGTERM, number 15, gives 143 and SIGINT, number 2, gives 130.
    _exit(128 + (signal > 0 ? signal : SIGTERM));
}

void OnTerminationSignal(int signal)
{
    // A later signal finds requested already set, so it neither replaces the number nor restarts
    // the alarm.
    int none = 0;
    // The first request starts the deadline's count.
    if (requested.compare_exchange_strong(none, signal) && deadline.load() > 0)
        alarm(deadline.load());
}

} // namespace

void InstallTerminationSignals()
{
    if (installs++ > 0)
        return;
    // Cleared before the handlers go in, so that a signal arriving right after is not wiped out.
    requested.store(0);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

void RemoveTerminationSignals()
{
    if (installs == 0 || --installs > 0)
        return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    if (alarmInstalled)
    {
        // The alarm is cancelled before the old SIGALRM handler returns; otherwise it could reach
        // that handler, whose default action ends the process.
        alarm(0);
        sigaction(SIGALRM, &previousAlarm, nullptr);
        alarmInstalled = false;
    }
    deadline.store(0);
    requested.store(0);
}

void SetTerminationDeadline(unsigned seconds)
{
    if (installs == 0)
        return;
    if (!alarmInstalled)
    {
        struct sigaction action = {};
        action.sa_handler = OnDeadline;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previousAlarm);
        alarmInstalled = true;
    }
    // Stored before requested is read: a signal that came earlier gets its alarm here, and one
    // that comes later finds the deadline in its handler.
    deadline.store(seconds);
    if (seconds > 0 && requested.load() != 0)
        alarm(seconds);
}

bool IsTerminationRequested()
{
    return requested.load() != 0;
}

} // namespace Fm3
