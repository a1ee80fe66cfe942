// The system base: the running singleton, its services, the run and the
// orderly shutdown. The C-runtime wrappers of System live in System.cpp.

#include "engine/runtime/system/System.h"

#include "compat/os/StartupFaults.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/services/MmxConnectionInterface.h"
#include "engine/runtime/services/NetworkClientInterface.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/machine/SystemInfo.h"
#include "engine/services/sound/SoundRenderer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace Fm3
{

namespace
{

// Startup sets it and the destructor clears it, as does Run when the task manager cannot be made
// or started. The static accessors below answer null or false while it is null.
System* runningSystem = nullptr;

constexpr int ShutdownMessageSize = 2048;

// The named keys, searched in this order: engine key id and name.
struct NamedKey
{
    int id;
    const char* name;
};

// Each id from 12 to 55 occurs once, so the order does not change the result. Ids 0 to 11 are the
// function keys and 56 a character key, both handled in GetKeyName before this table is searched.
constexpr NamedKey KeyNames[] = {
    {37, "space"},         {12, "right"},        {13, "up"},          {14, "left"},
    {15, "down"},          {16, "esc"},          {17, "return"},      {18, "tab"},
    {19, "mouse_left"},    {20, "mouse_middle"}, {21, "mouse_right"}, {22, "control_left"},
    {23, "control_right"}, {24, "home"},         {25, "end"},         {26, "page_up"},
    {27, "page_down"},     {28, "insert"},       {29, "delete"},      {30, "backspace"},
    {31, "shift_left"},    {32, "shift_right"},  {33, "alt_left"},    {34, "alt_right"},
    {35, "win_left"},      {36, "win_right"},    {39, "num_lock"},    {40, "num_0"},
    {41, "num_1"},         {42, "num_2"},        {43, "num_3"},       {44, "num_4"},
    {45, "num_5"},         {46, "num_6"},        {47, "num_7"},       {48, "num_8"},
    {49, "num_9"},         {50, "num_div"},      {51, "num_mul"},     {52, "num_plus"},
    {53, "num_minus"},     {54, "num_enter"},    {55, "num_comma"},   {38, "caps_lock"},
};

constexpr int CharacterKeyId = 56;

// Whether a UTF-16 unit stands for a printable character, without consulting
// the locale: not a control character, not a surrogate half, not a
// non-character.
bool IsPrintable(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    // Half of a surrogate pair is no character on its own, and GetKeyName makes its text from a
    // single unit.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

bool IsHexDigits(const String& text)
{
    // An empty text passes, so the caller has to check the length as well.
    for (int i = 0; i < text.GetLength(); ++i)
    {
        const char c = text.GetText()[i];
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return true;
}

std::u16string Widen(const char* text)
{
    std::u16string wide;
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended where char
    // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* p = text; *p; ++p)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return wide;
}

} // namespace

System::System()
    : mpApplication(nullptr), mpTaskManager(nullptr), mpGuiSystem(nullptr), mpTextTable(nullptr),
      mpRequestChannel(nullptr), mpWatchdog(nullptr), mpConnection(nullptr), mpSoundRenderer(nullptr),
      mpSystemInfo(nullptr), cursorVisible(1)
{
    rendererSettings.value[1] = 3;
    rendererSettings.value[2] = 1;
    rendererSettings.value[3] = 1;
}

System::~System()
{
    // A system whose start was refused never became the running one and must
    // not end the one that is.
    if (runningSystem == this)
        runningSystem = nullptr;
    // The GUI goes before the text table, the connections and the file access. With runningSystem
    // already cleared, code that runs during these deletions gets null from Current and
    // CurrentGuiSystem. The application and the watchdog are not deleted here.
    delete mpGuiSystem;
    mpGuiSystem = nullptr;
    delete mpSoundRenderer;
    mpSoundRenderer = nullptr;
    // Run normally has stopped and deleted the task manager and left null here; this covers a
    // system destroyed with one still set.
    if (mpTaskManager)
    {
        mpTaskManager->Stop();
        delete mpTaskManager;
        mpTaskManager = nullptr;
    }
    delete mpTextTable;
    mpTextTable = nullptr;
    delete mpRequestChannel;
    mpRequestChannel = nullptr;
    delete mpConnection;
    mpConnection = nullptr;
    delete mpSystemInfo;
    mpSystemInfo = nullptr;
    exitUrl.clear();
    pendingError = String();
    exitCommand = String();
    game = String();
    installationId = String();
    mpFileIO = nullptr;
}

bool System::Startup(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTableInterface* textTable,
                     Watchdog* watchdog, Application* application)
{
    // The check comes before any member is set. A refused system therefore does not take over
    // textTable, and its destructor will not delete it.
    if (runningSystem)
    {
        Log::Error("Error: System already initialized, only one System allowed");
        return false;
    }
    mpApplication = application;
    mpFileIO = fileIO;
    mpTextTable = textTable;
    mpWatchdog = watchdog;
    // Set before the options are checked, so a start that fails below still leaves this system as
    // the running one until it is destroyed.
    runningSystem = this;

    String installation;
    if (!commandLine.GetString("installation", installation))
    {
        Log::Error("Error: Parameter '%s' missing", "installation");
        ReportMissingOption("missing option -installation");
        return false;
    }
    // 32 hex digits are 16 bytes, and Base64 turns 16 bytes into 24 characters with padding. Both
    // accepted forms thus end up as a 24-character id; one given with 24 characters is taken over
    // without a look at its contents.
    if (installation.GetLength() == 32 && IsHexDigits(installation))
    {
        ByteArray bytes;
        HexToBytes(bytes, installation);
        Base64Encode(installationId, bytes);
        Log::Info("converting installationid: %s", installationId.GetText());
    }
    else if (installation.GetLength() == 24)
    {
        installationId = installation;
    }
    else
    {
        Log::Error("Error: installationid '%s' invalid", installation.GetText());
        ReportStartupFailure("invalid option -installation %s: give 32 hexadecimal digits or 24 Base64 characters",
                             installation.GetText());
        return false;
    }

    // The option is optional: without it game keeps its value and the start still succeeds.
    if (commandLine.GetString("game", game))
        Log::Info("game = %s", game.GetText());
    return true;
}

bool System::StartApplication(CommandLine& commandLine)
{
    // The GUI system, the request channel and the connection are made before the application's
    // Startup, which can then already reach them. When Startup fails they stay in the members and
    // the destructor deletes them.
    mpGuiSystem = mpApplication->CreateGuiSystem(mpFileIO);
    StartupFaults::Allocate("network");
    NetworkClientInterface::StartLibrary(1);
    mpRequestChannel = NetworkClientInterface::Create();
    // Null when no network library has registered a creator; the start then goes on without a
    // request channel.
    if (mpRequestChannel)
        mpRequestChannel->DetectProxy();
    mpConnection = mpApplication->CreateConnection();
    if (!mpApplication->Startup(commandLine))
    {
        Log::Error("Error: Startup failed");
        return false;
    }
    return true;
}

int System::Run(Application* application, CommandLine& commandLine)
{
    mpApplication = application;

    try
    {
        StartupFaults::Allocate("task manager");
        mpTaskManager = new TaskManager();
    }
    catch (const std::bad_alloc&)
    {
        // Brings the failed allocation to the same check as a null pointer, where it is reported.
        mpTaskManager = nullptr;
    }
    if (!mpTaskManager)
    {
        Log::Error("Error: out of memory while starting the task manager");
        ReportStartupFailure("not enough memory to start the game (while starting the task manager)");
        // These early returns skip OnExit and the exit actions at the end of Run, as the
        // application has not been started yet.
        if (runningSystem == this)
            runningSystem = nullptr;
        return -1;
    }
    if (!mpTaskManager->Start())
    {
        Log::Error("Error: Could not start Taskmanager");
        ReportStartupFailure("could not start the task manager's thread");
        delete mpTaskManager;
        mpTaskManager = nullptr;
        if (runningSystem == this)
            runningSystem = nullptr;
        return -1;
    }

    int errorCode;
    // What the run does now, for the line of one that runs out of memory or
    // cannot start a thread it needs.
    const char* step = "starting the application";
    try
    {
        // A null application counts as a failed start and ends with -1.
        if (mpApplication && StartApplication(commandLine))
        {
            step = "starting the sound";
            // Made only after the application has started, as it is built from the application's
            // system configuration.
            mpSoundRenderer = SoundRenderer::Create(mpApplication->GetSystemConfig());
            step = "running";
            errorCode = RunLoop(commandLine);
        }
        else
        {
            Log::Error("Error: Could not startup application");
            ReportStartupFailure("could not start the application (see the log)");
            errorCode = -1;
        }
    }
    catch (const std::bad_alloc&)
    {
        Log::Error("Error: out of memory while %s", step);
        ReportStartupFailure("not enough memory to %s the game (while %s)",
                             std::strcmp(step, "running") == 0 ? "run" : "start", step);
        errorCode = -1;
    }
    catch (const std::system_error& error)
    {
        // A thread the run needs could not start.
        Log::Error("Error: %s", error.what());
        ReportStartupFailure("%s", error.what());
        errorCode = -1;
    }

    // Reached after success, a failed start and both caught exceptions alike. The task manager is
    // stopped before the application's OnExit, so its thread is no longer at work while the
    // application winds down.
    mpTaskManager->Stop();
    delete mpTaskManager;
    mpTaskManager = nullptr;

    if (mpApplication)
        mpApplication->OnExit();
    WaitForThreads();

    // An error recorded by Shutdown or FailAtExit counts only when the run itself ended with 0; a
    // code from the run loop or a failed start takes precedence.
    if (errorCode == 0)
        errorCode = shutdownError;
    if (errorCode == 0)
        Log::CategoryAtLevel(DefaultLogCategory, 1, "Application finished, errorcode=%i", errorCode);
    else
        Log::CategoryAtLevel(DefaultLogCategory, 0, "Application finished, errorcode=%i", errorCode);

    // The address, the message and the command set during the run are acted on only now, after the
    // application's exit and the wait for the threads.
    if (!exitUrl.empty())
        OpenUrl(exitUrl.c_str());
    if (pendingError.GetLength() > 0)
        ShowMessage("Error", pendingError.GetText());
    // An empty command means that none was set. A failed launch changes the exit code only if the
    // run was fine so far, so an earlier error keeps its code.
    if (exitCommand.GetLength() > 0 && !Execute(exitCommand.GetText(), nullptr))
    {
        // The run ended to hand over to that program: without it nothing
        // goes on, which is a failure of the run.
        ReportStartupFailure("could not start %s", exitCommand.GetText());
        if (errorCode == 0)
            errorCode = ExitCommandFailed;
    }

    // Comes after the "Application finished" lines, which still need a log category.
    LogCategory::DestroyRegistry();
    return errorCode;
}

void System::Shutdown(int errorCode, const char* format, ...)
{
    char message[ShutdownMessageSize];
    // With a null format the message stays an empty string, which the log lines below can still
    // print.
    message[0] = '\0';
    if (format)
    {
        va_list arguments;
        va_start(arguments, format);
        // Truncates a longer message; never writes past the buffer.
        std::vsnprintf(message, sizeof message, format, arguments);
        va_end(arguments);
    }
    System* system = runningSystem;
    if (errorCode != 0)
    {
        Log::Error("System::Shutdown() Error %d: %s", errorCode, message);
        ReportStartupFailure("%s", message);
        if (system)
        {
            // The text of the latest error is kept for the message box, while the code of the
            // first one stays: after codes 3 and 5 the run reports 3 with the second text.
            system->pendingError = message;
            if (system->shutdownError == 0)
                system->shutdownError = errorCode;
        }
    }
    else
    {
        Log::Info("System::Shutdown() %s", message);
    }
    // Without a running system the call only logs and reports; there is no loop to end.
    if (system)
        system->Quit();
}

void System::FailAtExit(int errorCode)
{
    System* system = runningSystem;
    if (!system || errorCode == 0)
        return;
    Log::Error("System::FailAtExit() Error %d", errorCode);
    // Unlike Shutdown this does not call Quit. The run goes on, and the code shows up when Run
    // ends without another error.
    if (system->shutdownError == 0)
        system->shutdownError = errorCode;
}

int System::FailPostStartup()
{
    Log::Error("Error: the application's start-up after the window failed");
    ReportStartupFailure("could not start the application (see the log)");
    return PostStartupFailed;
}

void System::SetExitUrl(const char16_t* url)
{
    // Null clears an address set earlier, so nothing is opened at the end.
    exitUrl = url ? url : u"";
}

void System::SetExitCommand(const char* commandLine)
{
    exitCommand = commandLine;
}

void System::OnCommand(GuiElement*)
{
}

void System::ShowCursor(int visible)
{
    cursorVisible = visible;
}

void System::PostEvent(Event* event)
{
    // The event goes straight to the application within this call, without a queue; with no
    // application set it is not delivered.
    if (mpApplication)
        mpApplication->OnEvent(event);
}

void System::SetDisplaySettings(const DisplayMode& mode, const RendererSettings& settings)
{
    displayMode = mode;
    rendererSettings = settings;
    // The mode wins over the same entries in settings: entry 0 follows from the colour depth (16
    // gives 1, 32 gives 0) and entries 6 to 9 are copied from the mode. The other entries stay as
    // the caller passed them.
    rendererSettings.value[0] = mode.colorDepth <= 16 ? 1 : 0;
    rendererSettings.value[6] = mode.fullscreen;
    rendererSettings.value[7] = mode.refreshRate;
    rendererSettings.value[8] = mode.width;
    rendererSettings.value[9] = mode.height;
}

void System::GetDisplaySettings(DisplayMode& mode, RendererSettings& settings)
{
    mode = displayMode;
    settings = rendererSettings;
}

float System::GetAspectRatio()
{
    // Both sides are converted before dividing, as an integer division would turn 1920 by 1080
    // into 1 instead of about 1.78.
    return static_cast<float>(GetWidth()) / static_cast<float>(GetHeight());
}

std::u16string System::GetKeyName(int keyCode)
{
    const int id = GetKeyId(keyCode);
    if (id == CharacterKeyId)
    {
        const char16_t character = GetKeyChar(keyCode);
        // A character key without a printable character falls through: its id is neither a
        // function key nor in KeyNames, so it ends as "#" and the key code.
        if (IsPrintable(character))
            return std::u16string(1, character);
    }
    // Ids count from 0 and the labels from 1: id 0 gives "F1" and id 11 gives "F12".
    if (id >= 0 && id <= 11)
        return u"F" + Widen(std::to_string(id + 1).c_str());
    for (const NamedKey& key : KeyNames)
    {
        if (key.id != id)
            continue;
        const String textId = String("key_") + String(key.name);
        std::u16string text;
        // Without a text table, or without an entry in it, the text id itself is shown, such as
        // "key_esc" for id 16.
        if (mpTextTable && mpTextTable->GetText(text, textId))
            return text;
        return Widen(textId.GetText());
    }
    // Shows the key code passed in, not the id, so that two unknown keys can still be told apart.
    return u"#" + Widen(std::to_string(keyCode).c_str());
}

System* System::Current()
{
    return runningSystem;
}

GuiSystemInterface* System::CurrentGuiSystem()
{
    return runningSystem ? runningSystem->mpGuiSystem : nullptr;
}

Renderer* System::CurrentRenderer()
{
    return runningSystem ? runningSystem->GetRenderer() : nullptr;
}

SoundRenderer* System::CurrentSoundRenderer()
{
    // Also null while the application is still starting, since Run creates the sound renderer
    // after that.
    return runningSystem ? runningSystem->mpSoundRenderer : nullptr;
}

bool System::IsDeveloperMode()
{
    // False until a system runs and has its application, so callers may ask at any time; the three
    // queries below work the same way.
    return runningSystem && runningSystem->mpApplication && runningSystem->mpApplication->IsDeveloper();
}

bool System::IsTestServer()
{
    return runningSystem && runningSystem->mpApplication && runningSystem->mpApplication->IsTestServer();
}

bool System::IsTvMode()
{
    return runningSystem && runningSystem->mpApplication && runningSystem->mpApplication->IsTvMode();
}

bool System::IsGuiWireframe()
{
    return runningSystem && runningSystem->mpApplication && runningSystem->mpApplication->IsGuiWireframe();
}

} // namespace Fm3
