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

} // namespace Fm3
