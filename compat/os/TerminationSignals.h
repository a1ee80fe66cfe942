#pragma once

namespace Fm3
{

// SIGINT and SIGTERM as the request to close the program's window: once
// installed, either signal only sets a flag that the frame loop polls.
void InstallTerminationSignals();
// Puts back the handlers that were there before the install.
void RemoveTerminationSignals();
// Whether a termination signal has come since the install.
bool IsTerminationRequested();

} // namespace Fm3
