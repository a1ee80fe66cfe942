#pragma once

namespace Fm3
{

// The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) turned into
// one call of a crash handler, on a stack of its own so that a stack
// overflow is reported too. Faults of every thread arrive here. Outside a
// debugger a fault first tells "<program>: crashed (SIGSEGV); the log holds
// the report" on standard error, and from then on SIGTERM and SIGINT end the
// process at once, and an alarm ends it after five seconds, so that a report
// that hangs on what the fault left behind never holds it.

struct CrashContext
{
    int signal;              // the signal number
    int code;                // its si_code
    const void* address;     // the instruction that faulted
    const void* dataAddress; // the memory address the fault concerned (null when none)
    const void* frame;       // the frame pointer of the faulting context (null when unknown)
};

// The handler either ends the process itself or returns, which passes the
// fault on to the system's default action (a core dump, or the debugger).
using CrashHandler = void (*)(const CrashContext& context);

// Installs the handler for the fault signals, replacing an earlier one.
// False when the signal handlers cannot be set.
bool InstallCrashHandler(CrashHandler handler);

// Puts back the handlers that were there before InstallCrashHandler.
void RemoveCrashHandler();

// Whether a debugger (a tracer) is attached to this process.
bool IsDebuggerAttached();

} // namespace Fm3
