#include "compat/os/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int FaultSignalCount = sizeof(FaultSignals) / sizeof(FaultSignals[0]);
// The longest a fault's report may take before the process ends anyway.
constexpr unsigned ReportSeconds = 5;

std::atomic<CrashHandler> installedHandler{nullptr};
struct sigaction previousActions[FaultSignalCount];
bool installed = false;

// Room for the handler's report (formatting, stack walking) after an overflow.
alignas(16) char alternateStack[256 * 1024];

void ReadMachineContext(const void* machineContext, CrashContext& context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(machineContext);
    if (!uc)
        return;
#if defined(__x86_64__)
    context.address = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    context.frame = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    context.address = reinterpret_cast<const void*>(uc->uc_mcontext.pc);
    context.frame = reinterpret_cast<const void*>(uc->uc_mcontext.regs[29]);
#elif defined(__i386__)
    context.address = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EIP]);
    context.frame = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EBP]);
#endif
}

std::atomic<bool> faultTold{false};

const char* SignalName(int signal)
{
    switch (signal)
    {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "a fault signal";
    }
}

// The fault's one line on standard error, written with nothing but write:
// the heap may be what failed.
void TellFault(int signal)
{
    if (faultTold.exchange(true))
        return;
    const char* parts[] = {program_invocation_short_name, ": crashed (", SignalName(signal),
                           "); the log holds the report\n"};
    for (const char* part : parts)
    {
        const std::size_t length = std::strlen(part);
        for (std::size_t done = 0; done < length;)
        {
            const ssize_t written = write(STDERR_FILENO, part + done, length - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
    }
}

// A report that cannot end (a lock or the heap that the fault left taken)
// must not hold the process: a termination signal ends it at once from now
// on, and the alarm after ReportSeconds in any case.
void BoundTheReport()
{
    struct sigaction ending;
    std::memset(&ending, 0, sizeof(ending));
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGALRM})
        sigaction(signal, &ending, nullptr);
    sigset_t ends;
    sigemptyset(&ends);
    for (int signal : {SIGTERM, SIGINT, SIGALRM})
        sigaddset(&ends, signal);
    pthread_sigmask(SIG_UNBLOCK, &ends, nullptr);
    alarm(ReportSeconds);
}

void OnFaultSignal(int signal, siginfo_t* info, void* machineContext)
{
    if (!IsDebuggerAttached())
    {
        TellFault(signal);
        BoundTheReport();
    }
    CrashContext context{signal, info ? info->si_code : 0, nullptr, nullptr, nullptr};
    if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL))
        context.dataAddress = info->si_addr;
    ReadMachineContext(machineContext, context);
    if (!context.address)
        context.address = context.dataAddress;

    const CrashHandler handler = installedHandler.load();
    if (handler)
        handler(context);

    // The handler passed the fault on: let the default action take it. A
    // fault of an instruction repeats on return; a sent signal is raised again.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (!info || info->si_code <= 0)
        raise(signal);
}

} // namespace

bool InstallCrashHandler(CrashHandler handler)
{
    installedHandler.store(handler);
    if (installed)
        return true;

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnFaultSignal;
    // SA_NODEFER: a fault inside the handler reaches it again instead of
    // killing the process unreported.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FaultSignalCount; ++i)
    {
        if (sigaction(FaultSignals[i], &action, &previousActions[i]) != 0)
        {
            for (int j = 0; j < i; ++j)
                sigaction(FaultSignals[j], &previousActions[j], nullptr);
            installedHandler.store(nullptr);
            return false;
        }
    }
    installed = true;
    return true;
}

void RemoveCrashHandler()
{
    if (installed)
    {
        for (int i = 0; i < FaultSignalCount; ++i)
            sigaction(FaultSignals[i], &previousActions[i], nullptr);
        installed = false;
    }
    installedHandler.store(nullptr);
}

bool IsDebuggerAttached()
{
    // Async-signal-safe: plain reads of /proc/self/status, no allocation.
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char buffer[4096];
    ssize_t total = 0;
    ssize_t n;
    while (total < static_cast<ssize_t>(sizeof(buffer)) - 1 &&
           (n = read(file, buffer + total, sizeof(buffer) - 1 - static_cast<size_t>(total))) > 0)
        total += n;
    close(file);
    buffer[total] = '\0';
    const char* line = std::strstr(buffer, "TracerPid:");
    if (!line)
        return false;
    line += std::strlen("TracerPid:");
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line >= '1' && *line <= '9';
}

} // namespace Fm3
