#pragma once

namespace Fm3
{

// SIGINT and SIGTERM as the request to end the program: once installed,
// either signal only sets a flag that the start-up and the frame loop poll.
//
// Installs nest: the program installs them first thing and removes them
// last, and a frame loop's own install and remove within that change
// nothing, so that a request made at any moment of the start, the run or
// the end stays until it is seen, and never ends the process outright.
void InstallTerminationSignals();
// Undoes one install; the last puts back the handlers that were there
// before the first and forgets a request that nobody saw.
void RemoveTerminationSignals();
// Whether a termination signal has come since the first install.
bool IsTerminationRequested();

// The longest the program may take to end after a request, for a program
// whose end can hang where no poll is (a graphics driver that waits for a
// thread it could not start): once a request came, a process still running
// after that many seconds tells "<program>: did not end within <n> s of the
// request to end it; ended at once" on standard error and exits at once
// with 128 plus the signal's number. 0: none (the default). Holds until the
// last remove.
void SetTerminationDeadline(unsigned seconds);

} // namespace Fm3
