#pragma once

#include "compat/ThreadGroup.h"
#include "engine/runtime/system/System.h"

#include <atomic>
#include <map>
#include <string>

namespace Fm3
{

class ChildProcess;

// The system object of this platform, in its windowless kind: no window, no
// renderer, no keyboard or pointer. Its frame loop runs frames until Quit,
// or until SIGINT or SIGTERM, which end it like closing the window.
class WinSystem : public System
{
public:
    WinSystem();
    ~WinSystem() override;

    // The file access of a run: the option "res" (when given) as a path of
    // plain files, then the current directory, whose installed files are
    // scrambled. The caller owns the new object's first reference.
    static Pointer<FileIO> CreateFileIO(CommandLine& commandLine);

    // System::Startup with the services and the application; false when it
    // refuses.
    bool Initialize(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTableInterface* textTable,
                    Watchdog* watchdog, Application* application);

    // Lets the application finish its start (false: no frames, result 0),
    // then runs frames: the watchdog's request, the frame time, the
    // application's update. 0 when the loop ends.
    int RunLoop(CommandLine& commandLine) override;
    // None: drawing is skipped.
    Renderer* GetRenderer() override;
    CommandLine* GetCommandLine() override;
    // FillRandomBytes: the operating system's random source.
    bool GetRandomBytes(void* buffer, int count) override;
    bool StartThread(ThreadEntry entry, void* argument) override;
    LockHandle CreateLock() override;
    void EnterLock(LockHandle lock) override;
    void LeaveLock(LockHandle lock) override;
    void DestroyLock(LockHandle lock) override;
    void Sleep(int milliseconds) override;
    void WaitForThreads() override;
    void Quit() override;
    // Splits the command line into arguments and starts the program (looked
    // up on PATH); the process id, or -1.
    int Execute(const char* commandLine, int flags) override;
    bool Kill(int process) override;
    int WaitForProcess(int process) override;
    // On the standard error stream, there being no window.
    void ShowMessage(const char* title, const char* text) override;
    // Hands the address to the desktop's opener.
    void OpenUrl(const char16_t* url) override;
    // No keyboard: no key is ever down and no key has an id, a character or
    // a scan code; a printable character counts as a character key (56).
    bool IsKeyDown(int keyId) override;
    bool IsDeviceKeyDown(int device, int scanCode) override;
    int GetInputDeviceCount() override;
    int GetKeyId(int keyCode) override;
    char16_t GetKeyChar(int keyCode) override;
    int KeyIdFromChar(char16_t character) override;
    int GetScanCode(int device, int keyId) override;
    int ScanCodeFromChar(char16_t character) override;
    // No pointer: the centre of the client area, never moving.
    void GetMousePosition(int& x, int& y) override;
    void GetMouseDelta(float& dx, float& dy) override;
    void CenterCursor() override;
    // "$HOME/Desktop".
    String GetDesktopFolder() override;
    // UTC year, month, day, hour and minute joined by hyphens, without
    // leading zeros.
    String GetDateTimeText() override;
    // The display mode's size.
    int GetWidth() override;
    int GetHeight() override;
    void SetMinimized(bool minimized) override;
    bool IsMinimized() override;
    void SetMinimizedPicture(const String& fileName) override;

    const String& GetMinimizedPicture() const { return minimizedPicture; }

private:
    ThreadGroup threads;
    std::atomic<bool> quitRequested;
    bool minimized;
    String minimizedPicture;
    CommandLine* mpCommandLine;
    std::map<int, ChildProcess*> processes;
};

} // namespace Fm3
