/*
 * Carries the services every windowed or windowless kind shares: threads, locks, child processes,
 * messages, input and the game window. A kind calls Initialize, then CreateMainWindow, then
 * ShowWindowAndRunFrames. In each frame DispatchMessages hands queued window messages to
 * WindowProc, which turns them into engine events, PollInput then copies the keyboards' states
 * into the key-state buffers, and the application updates last. The pointer's position and step,
 * the buffers and the window pointer are the state these methods share. Quit only sets a flag,
 * which DispatchMessages looks at between messages.
 */
#include "engine/platform/system/WinSystem.h"

#include "compat/os/ChildProcess.h"
#include "compat/os/Clock.h"
#include "compat/os/DesktopFolder.h"
#include "compat/os/TerminationSignals.h"
#include "compat/sdl/GameWindow.h"
#include "compat/sdl/DirectInputSource.h"
#include "compat/sdl/KeyboardLayout.h"
#include "compat/sdl/WindowServices.h"
#include "engine/crypto/RandomBytes.h"
#include "engine/foundation/core/Mutex.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/machine/WinSystemInfo.h"
#include "engine/platform/system/ContinueGame.h"
#include "engine/platform/system/KeyTable.h"
#include "engine/platform/system/WebAddress.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"

#include <cerrno>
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

// Both the device number and the buffer index of the pointer. WindowProc writes this buffer and
// PollInput skips it, so the further keyboards begin at index 2.
constexpr int PointerDevice = 1;
// What WaitForProcess waits between two looks at the process.
constexpr int ProcessPollMilliseconds = 1000;

// A started thread's entry and argument, freed by the thread.
struct ThreadStart
{
    // Both fields are set by StartThread before the thread exists and are only read afterwards, so
    // they need no lock.
    System::ThreadEntry entry;
    void* argument;
};

// Runs on the new thread, as the function StartThread hands to the thread group, and owns the
// ThreadStart it is given.
void RunThread(void* start)
{
    ThreadStart* thread = static_cast<ThreadStart*>(start);
    const System::ThreadEntry entry = thread->entry;
    void* argument = thread->argument;
    // Freed before the entry runs, with both fields already copied out, so that an entry which
    // never returns does not hold on to it.
    delete thread;
    entry(argument);
}

// The command line split as the option parser splits it.
std::vector<std::string> SplitArguments(const char* commandLine)
{
    CommandLine line(commandLine);
    std::vector<std::string> arguments;
    // Starts at 1, so argument 0 of the parsed line never reaches the child's list.
    for (int i = 1; i < line.GetCount(); ++i)
        arguments.emplace_back(line.GetArgument(i).GetText());
    return arguments;
}

// An engine text (ASCII and the Latin-1 letters NarrowToWide knows) as UTF-8.
std::string NarrowToUtf8(const char* text)
{
    // Goes through UTF-16 because the two conversions meet there; a null text becomes an empty
    // one.
    std::u16string wide;
    NarrowToWide(wide, text ? text : "");
    std::string utf8;
    WideToUtf8(utf8, wide);
    return utf8;
}

} // namespace

// The machine's data is collected here already, so it is there before Initialize runs.
WinSystem::WinSystem()
    : mpWindow(nullptr), quitRequested(false), minimized(false), mpContinueGame(nullptr), mpCommandLine(nullptr), pointerX(0.0f),
      pointerY(0.0f), stepX(0.0f), stepY(0.0f)
{
    mpSystemInfo = new WinSystemInfo();
    mpSystemInfo->Collect();
}

WinSystem::~WinSystem()
{
    // The pump's handler captures this object and reads mpContinueGame, so it is taken off before
    // that window is deleted.
    messagePump.SetSideWindow(nullptr);
    delete mpContinueGame;
    DestroyMainWindow();
    // The map owns its ChildProcess objects: those neither killed nor waited for to their end are
    // still in it and are freed here.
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
    // Kept as a pointer, and later passed on to ContinueGame, so the command line must outlive
    // this object. It is set before Startup and stays set when Startup refuses.
    mpCommandLine = &commandLine;
    if (!Startup(fileIO, commandLine, textTable, watchdog, application))
        return false;

    windowTitle.clear();
    if (mpTextTable)
        mpTextTable->GetText(windowTitle, String("windowtitle"));

    String edition;
    commandLine.GetString("edition", edition);
    std::u16string gamePart;
    std::u16string editionPart;
    NarrowToWide(gamePart, game.GetText());
    NarrowToWide(editionPart, edition.GetText());
    // Registering a class has no counterpart here: the windowed kinds name
    // their window with it.
    windowClassName = u"HalvorineGame-" + gamePart + u"-" + editionPart;
    return true;
}

CommandLine* WinSystem::GetCommandLine()
{
    return mpCommandLine;
}

bool WinSystem::GetRandomBytes(void* buffer, int count)
{
    // A short fill counts as failure, so the buffer's contents may be used only when this answers
    // true.
    return FillRandomBytes(buffer, count) == count;
}

bool WinSystem::StartThread(ThreadEntry entry, void* argument)
{
    // A null entry allocates nothing and takes the failure path below. Once Start succeeds the new
    // thread owns the object and may already have freed it, so it must not be touched here again;
    // when Start fails it is still ours to delete.
    ThreadStart* start = entry ? new ThreadStart{entry, argument} : nullptr;
    if (start && threads.Start(&RunThread, start))
        return true;
    delete start;
    Log::Error("Error: could not create thread");
    return false;
}

System::LockHandle WinSystem::CreateLock()
{
    // The handle is a Mutex pointer, and the three methods below cast it back without a check.
    // Only handles from this method may be passed to them.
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
    if (threads.GetCount() == 0)
        return;
    Log::Debug("WinSystem: Waiting for thread termination");
    threads.WaitForAll();
    Log::Debug("WinSystem: All threads terminated");
}

void WinSystem::Quit()
{
    quitRequested.store(true);
}

bool WinSystem::Execute(const char* commandLine, int* processId)
{
    int error = 0;
    ChildProcess* child = ChildProcess::SpawnDetached(SplitArguments(commandLine ? commandLine : ""), error);
    if (!child)
    {
        Log::Error("Execute() failed, could not create process (%lu): %s", static_cast<unsigned long>(error),
                   commandLine ? commandLine : "");
        return false;
    }
    const int id = static_cast<int>(child->GetId());
    // For an id that is not in the map yet, operator[] adds a null pointer and the delete does
    // nothing. An object left under the same id from an earlier process is freed before it is
    // replaced.
    delete processes[id];
    processes[id] = child;
    if (processId)
        *processId = id;
    return true;
}

bool WinSystem::Kill(int& processId)
{
    auto it = processes.find(processId);
    if (it == processes.end())
    {
        Log::Error("Kill() failed, could not open process (%lu)", static_cast<unsigned long>(ESRCH));
        return false;
    }
    // Cleared so that a zero after the call means no system error was recorded; ESRCH is then
    // logged in its place.
    errno = 0;
    if (!it->second->Kill())
    {
        // It had ended already: its exit code stays to be waited for.
        Log::Error("Kill() failed, could not terminate process (%lu)",
                   static_cast<unsigned long>(errno != 0 ? errno : ESRCH));
        return false;
    }
    // With the entry gone the id is unknown from here on: a later WaitForProcess on it fails, and
    // no exit code can be had.
    delete it->second;
    processes.erase(it);
    return true;
}

bool WinSystem::WaitForProcess(int& processId, int timeoutMilliseconds, int* exitCode)
{
    auto it = processes.find(processId);
    if (it == processes.end())
    {
        Log::Error("WaitForProcess() failed, could not open process (%lu)", static_cast<unsigned long>(ESRCH));
        return false;
    }
    ChildProcess* child = it->second;
    int elapsed = 0;
    for (;;)
    {
        bool finished = false;
        int code = 0;
        // When the query fails the entry stays in the map, as it does after a time-out, so the
        // caller may wait or kill again with the same id.
        if (!child->QueryExit(finished, code))
        {
            Log::Error("WaitForProcess() failed, could not obtain exit code (%lu)",
                       static_cast<unsigned long>(errno));
            return false;
        }
        if (finished)
        {
            delete child;
            processes.erase(it);
            if (exitCode)
                *exitCode = code;
            return true;
        }
        // A negative time-out waits without limit. The test comes after a look at the process and
        // uses "greater than": with 2000 the looks come at 0, 1000, 2000 and 3000 counted
        // milliseconds, and only the last one gives up.
        if (timeoutMilliseconds >= 0 && elapsed > timeoutMilliseconds)
        {
            Log::Info("WaitForProcess() failed, timeout occurred");
            return false;
        }
        // Sleeps the second, but wakes as soon as the process ends.
        child->Wait(ProcessPollMilliseconds, code);
        // Counts the full second even when Wait returned early because the process ended; the next
        // look then finds it finished before the time-out is tested.
        elapsed += ProcessPollMilliseconds;
    }
}

void WinSystem::ShowMessage(const char* title, const char* text)
{
    const std::string caption = NarrowToUtf8(title);
    const std::string message = NarrowToUtf8(text);
    if (WindowServices::ShowWarning(mpWindow, caption.c_str(), message.c_str()))
        return;
    Log::Warning("%s: %s", caption.c_str(), message.c_str());
    // The run's one line on standard error, unless the failure that made
    // the message already told it there.
    ReportStartupFailure("%s: %s", caption.c_str(), message.c_str());
}

void WinSystem::OpenUrl(const char16_t* url)
{
    std::string address;
    WideToUtf8(address, url ? url : u"");
    OpenWebAddress(address);
}

bool WinSystem::IsKeyDown(int binding)
{
    // Binding 542 is 2 * 256 + 30: device 2, key 30. A negative binding leaves a negative
    // remainder or zero, and a negative key is refused by the range check in IsDeviceKeyDown.
    return IsDeviceKeyDown(binding / 256 % 256, binding % 256);
}

bool WinSystem::IsDeviceKeyDown(int device, int key)
{
    // Null for a device without a buffer, which includes every device until PollInput has run for
    // the first time; such keys read as not down.
    const unsigned char* state = GetKeyStateBuffer(device);
    return state && key >= 0 && key < 256 && state[key] != 0;
}

int WinSystem::GetInputDeviceCount()
{
    return static_cast<int>(keyStates.size());
}

int WinSystem::GetKeyId(int directInputCode)
{
    return KeyTable::Lookup(directInputCode & 0xFF, KeyTable::DirectInputColumn, KeyTable::KeyIdColumn,
                            KeyTable::CharacterKeyId);
}

char16_t WinSystem::GetKeyChar(int directInputCode)
{
    // Takes two steps, code to virtual key and virtual key to character, because the character
    // depends on the keyboard layout, while GetKeyId reads the fixed key table.
    return CharFromVirtualKey(KeyboardLayout::VirtualKeyFromDirectInputCode(directInputCode & 0xFF));
}

int WinSystem::KeyIdFromChar(char16_t character)
{
    return KeyTable::Lookup(character, KeyTable::CharacterColumn, KeyTable::KeyIdColumn, KeyTable::CharacterKeyId);
}

int WinSystem::GetScanCode(int device, int keyId)
{
    if (device == PointerDevice)
    {
        // Undoes the numbering of WindowProc, which reports button n as key id 19 + n: 20 gives 1,
        // the middle button's place in the pointer's buffer.
        switch (keyId)
        {
        case 19:
            return 0;
        case 20:
            return 1;
        case 21:
            return 2;
        default:
            // Not 0, since 0 is the left button here. IsDeviceKeyDown answers false for -1.
            return -1;
        }
    }
    return KeyTable::Lookup(keyId, KeyTable::KeyIdColumn, KeyTable::DirectInputColumn, 0);
}

int WinSystem::ScanCodeFromChar(char16_t character)
{
    // Virtual-key codes of digits and letters equal their ASCII digits and capitals, so folding
    // the case is all that is needed: 'q' (0x71) becomes 'Q' (0x51), which is looked up as a
    // virtual key.
    int low = character & 0xFF;
    if (low >= 'a' && low <= 'z')
        low = low - 'a' + 'A';
    const bool digit = low >= '0' && low <= '9';
    const bool letter = low >= 'A' && low <= 'Z';
    if (!digit && !letter)
        return 0;
    return KeyTable::Lookup(low, KeyTable::VirtualKeyColumn, KeyTable::DirectInputColumn, 0);
}

int WinSystem::KeyIdFromVirtualKey(int virtualKey)
{
    return KeyTable::Lookup(virtualKey, KeyTable::VirtualKeyColumn, KeyTable::KeyIdColumn, KeyTable::CharacterKeyId);
}

char16_t WinSystem::CharFromVirtualKey(int virtualKey)
{
    return KeyboardLayout::CharFromVirtualKey(virtualKey);
}

int WinSystem::PollInput()
{
    const int devices = mpInputSource ? mpInputSource->GetDeviceCount() : 0;
    const std::size_t wanted = static_cast<std::size_t>(devices) + 1;
    // One buffer more than there are keyboards, for the pointer: two keyboards give three buffers.
    // The set only grows, and growing replaces all buffers with zeroed ones, so held keys and
    // buttons are forgotten and pointers from GetKeyStateBuffer become invalid.
    if (keyStates.size() < wanted)
    {
        keyStates.clear();
        for (std::size_t i = 0; i < wanted; ++i)
            keyStates.push_back(std::make_unique<KeyState>(KeyState{}));
    }
    for (std::size_t i = 0; i < keyStates.size(); ++i)
    {
        // Buffer 1 is the pointer's, written by the window's events.
        if (i == static_cast<std::size_t>(PointerDevice) || !mpInputSource)
            continue;
        // Steps over the pointer's place: buffer 0 reads source device 0, buffer 2 reads device 1,
        // buffer 3 device 2.
        const int device = i == 0 ? 0 : static_cast<int>(i) - 1;
        // Buffers can outnumber the devices after a new source with fewer keyboards; the surplus
        // ones keep their last state.
        if (device >= devices)
            continue;
        unsigned char state[256];
        // Read into a local array first, so that a failed read leaves the buffer as it was.
        if (mpInputSource->ReadState(device, state))
            std::copy(std::begin(state), std::end(state), keyStates[i]->begin());
    }
    return static_cast<int>(keyStates.size());
}

unsigned char* WinSystem::GetKeyStateBuffer(int device)
{
    if (device < 0 || device >= static_cast<int>(keyStates.size()) || !keyStates[device])
        return nullptr;
    return keyStates[device]->data();
}

bool WinSystem::CreateInputSource()
{
    // The old source goes first and the new one is stored only once it is initialised, so a
    // failure leaves none. PollInput copes with that.
    mpInputSource.reset();
    std::unique_ptr<DirectInputSource> source = std::make_unique<DirectInputSource>();
    if (!source->Initialize(mpWindow))
        return false;
    for (int i = 0; i < source->GetDeviceCount(); ++i)
        Log::Info("keyboard device %s created", source->GetDeviceName(i).c_str());
    mpInputSource = std::move(source);
    return true;
}

void WinSystem::GetMousePosition(float& x, float& y)
{
    x = pointerX;
    y = pointerY;
}

void WinSystem::GetMouseDelta(float& dx, float& dy)
{
    dx = stepX;
    dy = stepY;
    // Reading consumes the step: a second call before the next move answers zero.
    stepX = 0.0f;
    stepY = 0.0f;
    if (!cursorVisible)
        CenterCursor();
}

void WinSystem::CenterCursor()
{
    int width = 0;
    int height = 0;
    // Asks for the window's own size, without the fallback to the display mode in GetClientSize:
    // when there is no size to be had, the pointer is left alone.
    if (WindowServices::GetClientSize(mpWindow, width, height))
        WindowServices::WarpPointer(mpWindow, width / 2, height / 2);
}

void WinSystem::ShowCursor(int visible)
{
    System::ShowCursor(visible);
    WindowServices::ShowCursor(visible != 0);
}

void WinSystem::OnMouseMove(int x, int y)
{
    int width = 0;
    int height = 0;
    GetClientSize(width, height);
    // Positions are fractions of the client area: x = 200 in a width of 800 gives 0.25.
    // GetClientSize never answers less than 1, so the division is always defined.
    const float fx = static_cast<float>(x) / static_cast<float>(width);
    const float fy = static_cast<float>(y) / static_cast<float>(height);
    if (cursorVisible)
    {
        // Needs the old position, so pointerX and pointerY are updated only after the step is
        // taken.
        stepX = fx - pointerX;
        stepY = fy - pointerY;
    }
    else
    {
        // GetMouseDelta puts a hidden pointer back to the centre, so the centre is the origin:
        // 0.25 gives a step of -0.25, and the move back to 0.5 gives 0 rather than an opposite
        // step.
        stepX = fx - 0.5f;
        stepY = fy - 0.5f;
    }
    pointerX = fx;
    pointerY = fy;
    MouseEvent event(pointerX, pointerY);
    PostEvent(&event);
}

void WinSystem::GetClientSize(int& width, int& height)
{
    if (!WindowServices::GetClientSize(mpWindow, width, height))
    {
        width = GetWidth();
        height = GetHeight();
    }
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
}

bool WinSystem::CreateMainWindow()
{
    DestroyMainWindow();
    std::string title;
    WideToUtf8(title, windowTitle);
    // Must come before the window is made, since the answer decides whether it is created for
    // OpenGL.
    const bool openGl = PrepareWindowPixelFormat();
    mpWindow = GameWindow::Create(title.c_str(), displayMode.width, displayMode.height, displayMode.fullscreen != 0,
                                  openGl);
    if (mpWindow)
    {
        Log::Debug("creating dx input source");
        // The source is initialised on mpWindow, so the window has to exist first. On failure
        // DestroyMainWindow sets mpWindow to null again, and the steps below then treat it like a
        // window that could not be made.
        if (!CreateInputSource())
        {
            Log::Error("creating dx input source failed");
            DestroyMainWindow();
        }
    }
    Log::Debug(mpWindow ? "creating window successfully finished" : "creating window failed");
    if (!mpWindow)
    {
        const char* reason = GameWindow::GetLastError();
        windowError = reason && *reason ? reason : "no reason given";
    }
    return mpWindow != nullptr;
}

void WinSystem::ReportWindowFailure()
{
    const char* display = std::getenv("DISPLAY");
    ReportStartupFailure("cannot open the game window on the display %s: %s", display ? display : "",
                         windowError.c_str());
}

bool WinSystem::PrepareWindowPixelFormat()
{
    return false;
}

bool WinSystem::PassesConfigurationCheck()
{
    String report;
    if (!CheckConfiguration(report))
    {
        std::u16string text;
        if (mpTextTable)
            mpTextTable->GetText(text, String("systeminsufficient"));
        Log::Error("CheckConfiguration failed, %s", report.GetText());
        std::u16string wideReport;
        NarrowToWide(wideReport, report.GetText());
        // Without a text table the message is just the report after two line breaks.
        ShowInsufficientMessage(GetWindowTitle(), text + u"\n\n" + wideReport);
        ReportStartupFailure("this machine cannot run the game: %s", report.GetText());
        return false;
    }
    Log::Info("CheckConfiguration successfully, %s", report.GetText());
    return true;
}

void WinSystem::ShowInsufficientMessage(const std::u16string& caption, const std::u16string& text)
{
    std::string captionUtf8;
    std::string textUtf8;
    WideToUtf8(captionUtf8, caption);
    WideToUtf8(textUtf8, text);
    if (WindowServices::ShowWarning(nullptr, captionUtf8.c_str(), textUtf8.c_str()))
        return;
    std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
}

int WinSystem::ShowWindowAndRunFrames(CommandLine& commandLine, bool serveWatchdog)
{
    Log::Debug("creating sound renderer");
    Log::Debug("displaying window");
    GameWindow::Show(mpWindow);

    // A request to end that came during the start ends the run before the
    // application's start-up.
    if (!mpApplication || IsTerminationRequested())
        return 0;
    if (!mpApplication->PostStartup(commandLine))
        return FailPostStartup();
    {
        InstallTerminationSignals();
        // The result is dropped: this lap closes the time spent in the start-up, so that the first
        // Update is given only the time since here.
        frameTimer.Lap(0);
        Log::Debug("starting runloop");
        while (DispatchMessages())
        {
            PollInput();
            if (serveWatchdog && mpWatchdog)
                mpWatchdog->HandleCommand();
            mpApplication->Update(frameTimer.Lap(0));
        }
        RemoveTerminationSignals();
    }
    return 0;
}

void WinSystem::DestroyMainWindow()
{
    // The source was set up on the window, so it is released before the window is destroyed.
    mpInputSource.reset();
    GameWindow::Destroy(mpWindow);
    mpWindow = nullptr;
}

int WinSystem::WindowProc(const WindowMessage& message)
{
    if (!mpWindow)
        return 0;
    switch (message.kind)
    {
    case WindowMessage::Destroy:
        // Does not end the loop itself: DispatchMessages finds the quit message in the queue and
        // answers false.
        messagePump.PostQuit(0);
        return 0;
    case WindowMessage::KeyDown:
    case WindowMessage::KeyUp:
    {
        const bool released = message.kind == WindowMessage::KeyUp;
        const char16_t character = CharFromVirtualKey(message.virtualKey);
        const int keyId = KeyIdFromVirtualKey(message.virtualKey);
        // A printable key's press comes with its typed character instead.
        if (KeyIdFromChar(character) != KeyTable::CharacterKeyId || released)
            PostKeyEvent(character, keyId, released ? 0 : 1);
        return 0;
    }
    case WindowMessage::Character:
        // The counterpart of the key-down case: characters that have a key id of their own were
        // posted there already, so each press yields one event.
        if (KeyIdFromChar(message.character) == KeyTable::CharacterKeyId)
            PostKeyEvent(message.character, KeyTable::CharacterKeyId, 1);
        return 0;
    case WindowMessage::MouseMove:
        OnMouseMove(message.x, message.y);
        return 0;
    case WindowMessage::ButtonDown:
    case WindowMessage::ButtonUp:
    {
        // The pointer's buffer exists only after PollInput has found at least one keyboard; until
        // then clicks are dropped, without an event.
        if (GetInputDeviceCount() <= 1)
            return 0;
        const bool pressed = message.kind == WindowMessage::ButtonDown;
        // The pointer's buffer: left, middle, right at 0, 1, 2; the key ids
        // 19 left, 20 middle, 21 right.
        unsigned char* buttons = GetKeyStateBuffer(PointerDevice);
        if (buttons)
            buttons[message.button] = pressed ? 1 : 0;
        OnMouseButton(message.x, message.y, 19 + message.button, pressed);
        return 0;
    }
    default:
        return 0;
    }
}

void WinSystem::OnMouseButton(int x, int y, int keyId, bool pressed)
{
    // Comes first so that the button's event carries the position of the click and not that of the
    // last move.
    OnMouseMove(x, y);
    KeyEvent event(PointerDevice, keyId, 0, pressed ? 1 : 0, MouseEvent(pointerX, pointerY));
    PostEvent(&event);
}

void WinSystem::PostKeyEvent(char16_t character, int keyId, int flags)
{
    KeyEvent event(0, keyId, character, flags & 0xFF, MouseEvent(pointerX, pointerY));
    PostEvent(&event);
}

bool WinSystem::DispatchMessages()
{
    WindowMessage message;
    // The flags are tested before each message, so a Quit from within a handler leaves the rest of
    // the queue unhandled.
    while (!quitRequested.load() && !IsTerminationRequested() && messagePump.Peek(message))
    {
        if (message.kind == WindowMessage::Quit)
            return false;
        WindowProc(message);
    }
    // The loop above also ends on an empty queue, which must let the frames go on, so the flags
    // are tested once more.
    return !quitRequested.load() && !IsTerminationRequested();
}

String WinSystem::GetDesktopFolder()
{
    const std::string folder = MakeDesktopFolder();
    return folder.empty() ? String() : String((folder + "/").c_str());
}

String WinSystem::GetDateTimeText()
{
    const UtcTime now = ReadUtcTime();
    // Large enough for any values: five numbers of at most 11 characters, four hyphens and the
    // terminator make 60.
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
    if (mpWindow)
    {
        // Asked before Minimize, which may change the answer. For a hidden window the method
        // returns before the flag is stored, so IsMinimized keeps its earlier answer and no
        // ContinueGame window appears.
        const bool wasShown = GameWindow::IsShown(mpWindow);
        GameWindow::Minimize(mpWindow, minimize);
        if (!wasShown)
            return;
    }
    minimized = minimize;
    if (!mpWindow)
        return;
    if (minimize)
    {
        if (!mpContinueGame)
        {
            mpContinueGame = new ContinueGame(minimizedPicture, mpCommandLine);
            mpContinueGame->Show(nullptr);
            messagePump.SetSideWindow([this](const SDL_Event& event)
                                      { return mpContinueGame && mpContinueGame->HandleEvent(event); });
        }
    }
    else if (mpContinueGame)
    {
        messagePump.SetSideWindow(nullptr);
        delete mpContinueGame;
        mpContinueGame = nullptr;
    }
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
