// A watched program for the tests: starts like the game (log, options,
// run-once lock, crash report) and then does what FM_CHILD_ACTION asks:
//   report  write the chosen command line to FM_CHILD_OUT and end with
//           FM_CHILD_EXIT (default 0)
//   hold    like report, then stay until the file FM_CHILD_RELEASE exists
//   serve   serve the parent's console commands until the pipe closes
//   fault   write through a bad pointer
// The log goes to FM_CHILD_LOG, the run-once lock is named FM_CHILD_MUTEX.

#include "compat/os/Pipe.h"
#include "compat/os/ThreadGroup.h"
#include "engine/foundation/core/GlobalLock.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/foundation/object/Main.h"
#include "engine/platform/system/StartupSequence.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "engine/runtime/startup/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

std::string Env(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

[[gnu::noinline]] void WriteThrough(int* pointer)
{
    *static_cast<volatile int*>(pointer) = 1;
}

// A bad address the compiler cannot see through, so that it neither warns of
// the write nor drops it.
int* BadAddress()
{
    int* volatile address = reinterpret_cast<int*>(16);
    return address;
}

void WriteOut(const Fm3::String& text)
{
    const std::string path = Env("FM_CHILD_OUT");
    if (path.empty())
        return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fputs(text.GetText(), file);
    std::fclose(file);
}

bool Exists(const std::string& path)
{
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

int RunChild(void*, int, Fm3::String& commandLineText, Fm3::Watchdog* watchdog)
{
    Fm3::Main::Initialize();
    Fm3::StartupSequence(commandLineText);
    const std::string action = Env("FM_CHILD_ACTION", "report");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (action == "fault")
        WriteThrough(BadAddress());
    if (action == "serve")
    {
        Fm3::Statistics node("child");
        node.AttachToRoot();
        node.AddValue("frame")->AddSample(1.5);
        int available = 0;
        while (Fm3::PeekPipe(STDIN_FILENO, available) && std::chrono::steady_clock::now() < deadline)
        {
            watchdog->HandleCommand();
            Fm3::ThreadGroup::Sleep(2);
        }
    }
    WriteOut(commandLineText);
    if (action == "hold")
    {
        while (!Exists(Env("FM_CHILD_RELEASE")) && std::chrono::steady_clock::now() < deadline)
            Fm3::ThreadGroup::Sleep(2);
    }
    Fm3::Main::Terminate();
    Fm3::DestroyGlobalLock();
    return std::atoi(Env("FM_CHILD_EXIT", "0").c_str());
}

} // namespace

int main()
{
    const std::string log = Env("FM_CHILD_LOG", "child.log");
    const std::string mutex = Env("FM_CHILD_MUTEX", "FmWatchdogChild");
    const std::u16string mutexName(mutex.begin(), mutex.end());
    return Fm3::ProgramMain(RunChild, log.c_str(), mutexName.c_str(), false);
}
