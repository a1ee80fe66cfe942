#pragma once

namespace Fm3
{

struct CrashContext;

// The report of a fault that nothing handled: logs "UNCAUGHT EXCEPTION" with
// the signal, the full faulting address and the call stack as one error
// line, then ends the process with 128 plus the signal number. With a
// debugger attached it returns instead, passing the fault on. A fault while
// the report is being made logs what was collected and the note that the
// recursive dump was skipped.
void CrashReportFilter(const CrashContext& context);

} // namespace Fm3
