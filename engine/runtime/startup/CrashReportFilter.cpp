#include "engine/runtime/startup/CrashReportFilter.h"

#include "compat/os/CrashSignals.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/core/StringList.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/system/System.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Created on first use and kept until the process ends.
StringList* report = nullptr;
std::atomic<bool> reporting{false};
const void* faultAddress = nullptr;

void LogReport()
{
    String joined;
    report->Join(joined);
    Log::Error("%s", joined.GetText());
}

} // namespace

void CrashReportFilter(const CrashContext& context)
{
    // The report needs memory, and a fault of a process out of memory
    // leaves none: what it cannot write is skipped, and no exception leaves
    // the handler for the code the fault interrupted.
    try
    {
        if (!report)
            report = new StringList;

        if (reporting.exchange(true))
        {
            LogReport();
            Log::Error("*** Recursive Stack Dump skipped ***");
        }
        else
        {
            faultAddress = context.address;
            report->AppendFormat("UNCAUGHT EXCEPTION, exception code=%08X, address=%08" PRIXPTR "\n",
                                 static_cast<unsigned>(context.signal),
                                 reinterpret_cast<std::uintptr_t>(faultAddress));
            System::DumpCallStack(*report, context.address, context.frame);
            LogReport();
            reporting.store(false);
        }
    }
    catch (...)
    {
    }

    if (IsDebuggerAttached())
        return;
    // Only the low 8 bits of an exit status survive, so the status names the
    // signal; the address is in the log.
    _exit(128 + context.signal);
}

} // namespace Fm3
