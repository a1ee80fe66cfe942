#include "engine/platform/system/WinSystem.h"

#include "compat/ChildProcess.h"
#include "compat/Clock.h"
#include "compat/TerminationSignals.h"
#include "engine/crypto/RandomBytes.h"
#include "engine/foundation/core/Mutex.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/services/files/FileIO.h"
#include "engine/platform/services/machine/WinSystemInfo.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Fm3
{

namespace
{

constexpr int CharacterKeyId = 56;

// A started thread's entry and argument, freed by the thread.
struct ThreadStart
{
    System::ThreadEntry entry;
    void* argument;
};

void RunThread(void* start)
{
    ThreadStart* thread = static_cast<ThreadStart*>(start);
    thread->entry(thread->argument);
    delete thread;
}

// The command line split as the option parser splits it.
std::vector<std::string> SplitArguments(const char* commandLine)
{
    CommandLine line(commandLine);
    std::vector<std::string> arguments;
    for (int i = 1; i < line.GetCount(); ++i)
        arguments.emplace_back(line.GetArgument(i).GetText());
    return arguments;
}

// Starts a program with its standard streams on /dev/null, so that it cannot
// take the lines of the watchdog pipe. Null when it cannot start.
ChildProcess* SpawnDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return nullptr;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProcess* child = nullptr;
    if (input >= 0 && output >= 0)
    {
        int error = 0;
        child = ChildProcess::Spawn(arguments, input, output, error);
    }
    if (input >= 0)
        close(input);
    if (output >= 0)
        close(output);
    return child;
}

} // namespace

WinSystem::WinSystem() : quitRequested(false), minimized(false), mpCommandLine(nullptr)
{
    mpSystemInfo = new WinSystemInfo();
    mpSystemInfo->Collect();
}

WinSystem::~WinSystem()
{
    for (auto& entry : processes)
        delete entry.second;
}

Pointer<FileIO> WinSystem::CreateFileIO(CommandLine& commandLine)
{
    Log::Debug("WinSystem::CreateFileIO");
    Pointer<FileIO> fileIO(new FileIO);
    String resources;
    if (commandLine.GetString("res", resources) != 0)
        fileIO->AddSearchPath(resources, false);
    fileIO->AddSearchPath(String(), true);
    Log::Debug("WinSystem::CreateFileIO finished");
    return fileIO;
}

bool WinSystem::Initialize(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTableInterface* textTable,
                           Watchdog* watchdog, Application* application)
{
    mpCommandLine = &commandLine;
    return Startup(fileIO, commandLine, textTable, watchdog, application);
}

int WinSystem::RunLoop(CommandLine& commandLine)
{
    mpCommandLine = &commandLine;
    if (!mpApplication || !mpApplication->PostStartup(commandLine))
    {
        Log::Debug("cleaning system");
        return 0;
    }

    InstallTerminationSignals();
    Log::Debug("starting runloop");
    frameTimer.Lap(0);
    while (!quitRequested.load() && !IsTerminationRequested())
    {
        if (mpWatchdog)
            mpWatchdog->HandleCommand();
        mpApplication->Update(frameTimer.Lap(0));
    }
    RemoveTerminationSignals();
    return 0;
}

Renderer* WinSystem::GetRenderer()
{
    return nullptr;
}

CommandLine* WinSystem::GetCommandLine()
{
    return mpCommandLine;
}

bool WinSystem::GetRandomBytes(void* buffer, int count)
{
    return FillRandomBytes(buffer, count) == count;
}

bool WinSystem::StartThread(ThreadEntry entry, void* argument)
{
    if (!entry)
        return false;
    ThreadStart* start = new ThreadStart{entry, argument};
    if (threads.Start(&RunThread, start))
        return true;
    delete start;
    return false;
}

System::LockHandle WinSystem::CreateLock()
{
    return Mutex::Create();
}

void WinSystem::EnterLock(LockHandle lock)
{
    Mutex::Enter(static_cast<Mutex*>(lock));
}

void WinSystem::LeaveLock(LockHandle lock)
{
    Mutex::Leave(static_cast<Mutex*>(lock));
}

void WinSystem::DestroyLock(LockHandle lock)
{
    Mutex::Destroy(static_cast<Mutex*>(lock));
}

void WinSystem::Sleep(int milliseconds)
{
    ThreadGroup::Sleep(milliseconds);
}

void WinSystem::WaitForThreads()
{
    threads.WaitForAll();
}

void WinSystem::Quit()
{
    quitRequested.store(true);
}

int WinSystem::Execute(const char* commandLine, int)
{
    ChildProcess* child = SpawnDetached(SplitArguments(commandLine));
    if (!child)
    {
        Log::Error("could not start '%s'", commandLine ? commandLine : "");
        return -1;
    }
    const int id = static_cast<int>(child->GetId());
    delete processes[id];
    processes[id] = child;
    return id;
}

bool WinSystem::Kill(int process)
{
    auto it = processes.find(process);
    if (it == processes.end())
        return false;
    it->second->Kill();
    delete it->second;
    processes.erase(it);
    return true;
}

int WinSystem::WaitForProcess(int process)
{
    auto it = processes.find(process);
    if (it == processes.end())
        return -1;
    int exitCode = -1;
    it->second->Wait(-1, exitCode);
    delete it->second;
    processes.erase(it);
    return exitCode;
}

void WinSystem::ShowMessage(const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

void WinSystem::OpenUrl(const char16_t* url)
{
    std::string address;
    WideToUtf8(address, url ? url : u"");
    if (address.empty())
        return;
    ChildProcess* child = SpawnDetached({"xdg-open", address});
    if (!child)
        Log::Error("could not open '%s'", address.c_str());
    delete child;
}

bool WinSystem::IsKeyDown(int)
{
    return false;
}

bool WinSystem::IsDeviceKeyDown(int, int)
{
    return false;
}

int WinSystem::GetInputDeviceCount()
{
    return 0;
}

int WinSystem::GetKeyId(int)
{
    return -1;
}

char16_t WinSystem::GetKeyChar(int)
{
    return 0;
}

int WinSystem::KeyIdFromChar(char16_t character)
{
    const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    return control || surrogate ? -1 : CharacterKeyId;
}

int WinSystem::GetScanCode(int, int)
{
    return 0;
}

int WinSystem::ScanCodeFromChar(char16_t)
{
    return 0;
}

void WinSystem::GetMousePosition(int& x, int& y)
{
    x = GetWidth() / 2;
    y = GetHeight() / 2;
}

void WinSystem::GetMouseDelta(float& dx, float& dy)
{
    dx = 0.0f;
    dy = 0.0f;
}

void WinSystem::CenterCursor()
{
}

String WinSystem::GetDesktopFolder()
{
    const char* home = std::getenv("HOME");
    return String(home ? home : "") + String("/Desktop");
}

String WinSystem::GetDateTimeText()
{
    const UtcTime now = ReadUtcTime();
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d", now.year, now.month, now.day, now.hour, now.minute);
    return String(text);
}

int WinSystem::GetWidth()
{
    return displayMode.width;
}

int WinSystem::GetHeight()
{
    return displayMode.height;
}

void WinSystem::SetMinimized(bool minimize)
{
    minimized = minimize;
}

bool WinSystem::IsMinimized()
{
    return minimized;
}

void WinSystem::SetMinimizedPicture(const String& fileName)
{
    minimizedPicture = fileName;
}

} // namespace Fm3
