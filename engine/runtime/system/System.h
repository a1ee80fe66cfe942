#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/system/DisplayMode.h"
#include "engine/scene/render/RendererSettings.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace Fm3
{

class Application;
class CommandLine;
class Event;
class FileIO;
class GuiElement;
class GuiSystemInterface;
class MmxConnectionInterface;
class NetworkClientInterface;
class Renderer;
class SoundRenderer;
class StringList;
class SystemInfo;
class TaskManager;
class TextTableInterface;
class Watchdog;

class System : public SystemCalls
{
public:
    // The platform object of the running program. Only one System may be
    // started per process; the platform layer derives from it and implements
    // the pure operations.
    using ThreadEntry = int (*)(void* argument);
    using LockHandle = void*;

    System();
    virtual ~System();

    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Keeps the services it is given and becomes the running system; false
    // when another system runs or the "installation" option is missing or
    // invalid.
    virtual bool Startup(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTableInterface* textTable,
                         Watchdog* watchdog, Application* application);
    virtual int RunLoop(CommandLine& commandLine) = 0;
    virtual Renderer* GetRenderer() = 0;
    virtual CommandLine* GetCommandLine() = 0;
    virtual bool GetRandomBytes(void* buffer, int count) = 0;
    virtual bool StartThread(ThreadEntry entry, void* argument) = 0;
    virtual LockHandle CreateLock() = 0;
    virtual void EnterLock(LockHandle lock) = 0;
    virtual void LeaveLock(LockHandle lock) = 0;
    virtual void DestroyLock(LockHandle lock) = 0;
    // 0 yields.
    virtual void Sleep(int milliseconds) = 0;
    virtual void WaitForThreads() = 0;
    // Ends the frame loop after the current frame.
    virtual void Quit() = 0;
    virtual void SetExitUrl(const char16_t* url);
    // Starts a process; false when it cannot start. Its id goes to processId
    // when one is given.
    virtual bool Execute(const char* commandLine, int* processId) = 0;
    // Ends a process this system started; false when it cannot.
    virtual bool Kill(int& processId) = 0;
    // Waits for a process this system started: up to timeoutMilliseconds
    // (negative: no limit), true with its exit code in exitCode (when given)
    // once it has ended, false on a time-out or when it cannot be waited for.
    virtual bool WaitForProcess(int& processId, int timeoutMilliseconds, int* exitCode) = 0;
    virtual void SetExitCommand(const char* commandLine);
    virtual void ShowMessage(const char* title, const char* text) = 0;
    virtual void OpenUrl(const char16_t* url) = 0;
    virtual bool IsKeyDown(int keyId) = 0;
    virtual bool IsDeviceKeyDown(int device, int scanCode) = 0;
    virtual int GetInputDeviceCount() = 0;
    // The engine key id of a key code (see GetKeyName), its character, and
    // the reverse look-ups.
    virtual int GetKeyId(int keyCode) = 0;
    virtual char16_t GetKeyChar(int keyCode) = 0;
    virtual int KeyIdFromChar(char16_t character) = 0;
    virtual int GetScanCode(int device, int keyId) = 0;
    virtual int ScanCodeFromChar(char16_t character) = 0;
    // A GUI command nobody handled; nothing in the base.
    virtual void OnCommand(GuiElement* command);
    // The last pointer position, 0..1 of the client area.
    virtual void GetMousePosition(float& x, float& y) = 0;
    // The pointer movement since the last frame.
    virtual void GetMouseDelta(float& dx, float& dy) = 0;
    virtual void CenterCursor() = 0;
    virtual void ShowCursor(int visible);
    virtual String GetDesktopFolder() = 0;
    virtual String GetDateTimeText() = 0;
    // Hands the event to the application.
    virtual void PostEvent(Event* event);
    // Keeps both records; the renderer settings take colour (depth <= 16),
    // fullscreen, refresh rate, width and height from the display mode.
    virtual void SetDisplaySettings(const DisplayMode& mode, const RendererSettings& settings);
    virtual void GetDisplaySettings(DisplayMode& mode, RendererSettings& settings);
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual float GetAspectRatio();
    virtual void SetMinimized(bool minimized) = 0;
    virtual bool IsMinimized() = 0;
    virtual void SetMinimizedPicture(const String& fileName) = 0;

    // Starts the services and then the application; false when the
    // application's start fails.
    bool StartApplication(CommandLine& commandLine);
    // Brackets the application between the start of the services and their
    // end: task manager, application, frame loop, after-run actions. Returns
    // the run's error code: -1 when the task manager or the application
    // cannot start, the code of a Shutdown with an error or of a failure at
    // exit, ExitCommandFailed when the program the run hands over to cannot
    // be started, else what the frame loop returned (0 for a run the player
    // ended).
    int Run(Application* application, CommandLine& commandLine);

    // The exit codes of failed runs that carry no code of their own.
    static constexpr int PostStartupFailed = -1;
    static constexpr int InsufficientSystem = -7;
    static constexpr int ExitCommandFailed = -8;
    static constexpr int SaveAtExitFailed = -9;

    // The work the application does as the run ends (its OnExit: the final
    // saves) failed: the run ends with that code unless it has one already.
    // No message box follows; whoever failed has told why.
    static void FailAtExit(int errorCode);

    // The orderly end of the run: logs the reason and ends the frame loop.
    // With a non-zero code the message is shown under "Error" after the run,
    // told on standard error, and the code becomes the run's exit code.
    static void Shutdown(int errorCode, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The display name of a key: its character, "F1".."F12", the localised
    // name of a named key ("key_" + name in the text table, or that id), or
    // "#" and the key code.
    std::u16string GetKeyName(int keyCode);

    SoundRenderer* GetSoundRenderer() const { return mpSoundRenderer; }
    const String& GetGame() const { return game; }
    const String& GetInstallationId() const { return installationId; }
    TextTableInterface* GetTextTable() const { return mpTextTable; }
    // The machine's description for the login; null until the platform
    // layer has collected it.
    SystemInfo* GetSystemInfo() const { return mpSystemInfo; }
    FileIO* GetFileIO() const { return mpFileIO; }
    TaskManager* GetTaskManager() const { return mpTaskManager; }
    Application* GetApplication() const { return mpApplication; }
    Watchdog* GetWatchdog() const { return mpWatchdog; }
    GuiSystemInterface* GetGuiSystem() const { return mpGuiSystem; }
    NetworkClientInterface* GetRequestChannel() const { return mpRequestChannel; }
    MmxConnectionInterface* GetConnection() const { return mpConnection; }
    PerformanceTimer& GetFrameTimer() { return frameTimer; }
    int GetCursorVisible() const { return cursorVisible; }
    const String& GetPendingError() const { return pendingError; }
    const String& GetExitCommand() const { return exitCommand; }
    const std::u16string& GetExitUrl() const { return exitUrl; }

    // The running system (null when none is started), and what it holds.
    static System* Current();
    static GuiSystemInterface* CurrentGuiSystem();
    static Renderer* CurrentRenderer();
    static SoundRenderer* CurrentSoundRenderer();
    static bool IsDeveloperMode();
    static bool IsTestServer();
    static bool IsTvMode();
    static bool IsGuiWireframe();

protected:
    Application* mpApplication;
    String game;
    TaskManager* mpTaskManager;
    Pointer<FileIO> mpFileIO;
    GuiSystemInterface* mpGuiSystem;
    TextTableInterface* mpTextTable;
    NetworkClientInterface* mpRequestChannel;
    Watchdog* mpWatchdog;
    MmxConnectionInterface* mpConnection;
    SoundRenderer* mpSoundRenderer;
    // Made and collected by the platform layer's constructor; deleted here.
    SystemInfo* mpSystemInfo;
    std::u16string exitUrl;
    String pendingError;
    // The code of the first Shutdown with an error.
    int shutdownError = 0;
    String exitCommand;
    int cursorVisible;
    PerformanceTimer frameTimer;
    DisplayMode displayMode;
    RendererSettings rendererSettings;
    String installationId;

    // The application's start-up after the window failed: told on standard
    // error (unless the start already told why); PostStartupFailed.
    static int FailPostStartup();
};

} // namespace Fm3
