#pragma once

#include "engine/foundation/DisplayMode.h"
#include "engine/foundation/PerformanceTimer.h"
#include "engine/foundation/Pointer.h"
#include "engine/foundation/String.h"
#include "engine/scene/RendererSettings.h"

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
class GuiSystem;
class MmxConnection;
class NetworkClient;
class Renderer;
class SoundRenderer;
class StringList;
class TaskManager;
class TextTable;
class Watchdog;

// Thin wrappers over the C runtime used across the engine. Each carries one
// decision: bounded copies refuse instead of overflowing, allocation returns
// null instead of throwing, loads report missing files through their result.
class System
{
public:
    // C-heap allocation; null when memory is exhausted.
    static void* Allocate(std::size_t size);
    // Frees a block from Allocate; null is allowed.
    static void Deallocate(void* block);

    static bool RemoveFile(const char* path);
    // Null on failure (or a null path or mode).
    static std::FILE* Fopen(const char* path, const char* mode);
    // -1 when file or format is null, else the count of bytes written.
    static int Fprintf(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, then closes; 0 on success, EOF when either step failed.
    static int Fclose(std::FILE* file);

    // Copies count bytes into a destination of the given capacity. Returns the
    // destination, or null when count exceeds capacity or a pointer is null.
    static void* Memcpy(void* destination, std::size_t capacity, const void* source, std::size_t count);
    // Formats into buffer of size bytes. -1 when buffer, size or format is
    // missing, or when the text does not fit (the buffer then holds "").
    static int Sprintf(char* buffer, std::size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Bounded copy, append and copy of at most count characters. Each returns
    // buffer, or null (leaving buffer untouched) when the result with its
    // terminator does not fit in size bytes or a pointer is null.
    static char* Strcpy(char* buffer, std::size_t size, const char* text);
    static char* Strcat(char* buffer, std::size_t size, const char* text);
    static char* Strncpy(char* buffer, std::size_t size, const char* text, std::size_t count);

    // Re-entrant tokenizer. Pass the text on the first call and null after;
    // the position is kept in *cursor. A token that starts with '"' runs over
    // delimiters up to a '"' followed by a delimiter (or the end) and is
    // returned without its quotes. Null when no token is left. The text is
    // modified in place.
    static char* Strtok(char* text, const char* delimiters, char** cursor);

    // Reads a whole file into a new buffer (at least one byte long, freed by
    // the caller with Deallocate). A missing file gives size -1, a file that
    // cannot be opened or read size 0; both give a null buffer and false.
    static bool Load(const char* path, char*& buffer, int& size);

    // Copy count values of 1, 2, 4 or 8 bytes between a byte buffer and typed
    // values; the byte buffer is little-endian. Return the bytes copied.
    static int ReadBlock1(const void* source, int count, void* values);
    static int ReadBlock2(const void* source, int count, void* values);
    static int ReadBlock4(const void* source, int count, void* values);
    static int ReadBlock8(const void* source, int count, void* values);
    static int WriteBlock4(void* destination, int count, const void* values);
    static int WriteBlock8(void* destination, int count, const void* values);

    // Appends the call-stack report of the current thread to list. With a
    // fault context (frame not null) the report names the fault address and
    // starts at the faulting frame when the unwinder reaches it.
    static void DumpCallStack(StringList& list, const void* faultAddress, const void* frame);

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
    virtual bool Startup(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTable* textTable,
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
    // Starts a process; its id, or -1.
    virtual int Execute(const char* commandLine, int flags) = 0;
    virtual bool Kill(int process) = 0;
    // The process's exit code once it has ended.
    virtual int WaitForProcess(int process) = 0;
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
    virtual void GetMousePosition(int& x, int& y) = 0;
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
    // the run's error code (-1 when the task manager or the application
    // cannot start).
    int Run(Application* application, CommandLine& commandLine);

    // The orderly end of the run: logs the reason and ends the frame loop.
    // With a non-zero code the message is shown under "Error" after the run.
    static void Shutdown(int errorCode, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The display name of a key: its character, "F1".."F12", the localised
    // name of a named key ("key_" + name in the text table, or that id), or
    // "#" and the key code.
    std::u16string GetKeyName(int keyCode);

    SoundRenderer* GetSoundRenderer() const { return mpSoundRenderer; }
    const String& GetGame() const { return game; }
    const String& GetInstallationId() const { return installationId; }
    TextTable* GetTextTable() const { return mpTextTable; }
    FileIO* GetFileIO() const { return mpFileIO; }
    TaskManager* GetTaskManager() const { return mpTaskManager; }
    Application* GetApplication() const { return mpApplication; }
    Watchdog* GetWatchdog() const { return mpWatchdog; }
    GuiSystem* GetGuiSystem() const { return mpGuiSystem; }
    NetworkClient* GetRequestChannel() const { return mpRequestChannel; }
    MmxConnection* GetConnection() const { return mpConnection; }
    PerformanceTimer& GetFrameTimer() { return frameTimer; }
    int GetCursorVisible() const { return cursorVisible; }
    const String& GetPendingError() const { return pendingError; }
    const String& GetExitCommand() const { return exitCommand; }
    const std::u16string& GetExitUrl() const { return exitUrl; }

    // The running system (null when none is started), and what it holds.
    static System* Current();
    static GuiSystem* CurrentGuiSystem();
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
    GuiSystem* mpGuiSystem;
    TextTable* mpTextTable;
    NetworkClient* mpRequestChannel;
    Watchdog* mpWatchdog;
    MmxConnection* mpConnection;
    SoundRenderer* mpSoundRenderer;
    std::u16string exitUrl;
    String pendingError;
    String exitCommand;
    int cursorVisible;
    PerformanceTimer frameTimer;
    DisplayMode displayMode;
    RendererSettings rendererSettings;
    String installationId;
};

} // namespace Fm3
