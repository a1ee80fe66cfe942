#pragma once

#include "compat/os/ThreadGroup.h"
#include "compat/sdl/MessagePump.h"
#include "engine/runtime/system/System.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace Fm3
{

class ChildProcess;
class ContinueGame;
class DirectInputSource;

// The system object of this platform: what every kind shares. The kinds add
// their renderer and their frame loop (NullSystem runs without a window).
// Quit, SIGINT and SIGTERM end a kind's loop like closing the window. The
// window, its keyboard source and the pointer's events come from the
// windowed kinds, which set the protected members below.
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
    // refuses. Then takes the window title from the texts ("windowtitle")
    // and names the window class.
    bool Initialize(Pointer<FileIO> fileIO, CommandLine& commandLine, TextTableInterface* textTable,
                    Watchdog* watchdog, Application* application);

    CommandLine* GetCommandLine() override;
    // FillRandomBytes: the operating system's random source.
    bool GetRandomBytes(void* buffer, int count) override;
    // False, with "Error: could not create thread", when it cannot start.
    bool StartThread(ThreadEntry entry, void* argument) override;
    // Recursive for the owning thread, no time-out.
    LockHandle CreateLock() override;
    void EnterLock(LockHandle lock) override;
    void LeaveLock(LockHandle lock) override;
    void DestroyLock(LockHandle lock) override;
    void Sleep(int milliseconds) override;
    void WaitForThreads() override;
    void Quit() override;
    // Splits the command line as the option parser does and starts the
    // program (looked up on PATH) with its standard streams on /dev/null,
    // so that it cannot take the lines of the watchdog pipe.
    bool Execute(const char* commandLine, int* processId) override;
    // Only processes started by Execute can be ended and waited for; any
    // other id is one that cannot be opened.
    bool Kill(int& processId) override;
    // Looks once a second, and gives up when more than the time-out has
    // passed; a time-out of 0 still waits one second.
    bool WaitForProcess(int& processId, int timeoutMilliseconds, int* exitCode) override;
    // A warning box owned by the game window while SDL's video runs on a
    // display; else a log line and a line on standard error.
    void ShowMessage(const char* title, const char* text) override;
    // Hands an http or https address, as one argument, to the desktop's
    // opener (xdg-open); refuses any other text, so that a text from a
    // server can never open a local file or start a program.
    void OpenUrl(const char16_t* url) override;

    // The key queries, over the key table and the key-state buffers: a
    // binding is device * 256 + DirectInput code; device 0 is the system
    // keyboard, 1 the pointer (left, middle, right button at 0, 1, 2), 2 and
    // up the further keyboards. A key outside 0..255 is never down.
    bool IsKeyDown(int binding) override;
    bool IsDeviceKeyDown(int device, int key) override;
    // The key-state buffers.
    int GetInputDeviceCount() override;
    int GetKeyId(int directInputCode) override;
    // The unshifted character of the key in the current layout.
    char16_t GetKeyChar(int directInputCode) override;
    int KeyIdFromChar(char16_t character) override;
    int GetScanCode(int device, int keyId) override;
    // For digits and letters (either case) only; 0 for any other character.
    int ScanCodeFromChar(char16_t character) override;
    int KeyIdFromVirtualKey(int virtualKey);
    char16_t CharFromVirtualKey(int virtualKey);
    // Once per frame: reads every keyboard into its key-state buffer (a
    // failed read keeps the previous state) and answers the number of
    // buffers: the keyboards and the pointer's, at least one.
    int PollInput();

    void GetMousePosition(float& x, float& y) override;
    // The pointer's last step, then (0, 0) until it moves again; with the
    // cursor hidden the pointer goes back to the centre after each read.
    void GetMouseDelta(float& dx, float& dy) override;
    void CenterCursor() override;
    void ShowCursor(int visible) override;
    // A pointer move to (x, y) of the client area, in pixels: updates
    // position and step and posts a MouseEvent. With the cursor shown the
    // step is the change of position; hidden, the distance from the centre.
    void OnMouseMove(int x, int y);

    // The kind's graphics check, with the renderer's context current: true
    // when the device can run the game; the report lists what was found.
    virtual bool CheckConfiguration(String& report) = 0;

    // Makes the game window, hidden until the kind shows it: full screen in
    // the display mode, else with the title and not resizable; then its
    // keyboard source. False, with no window left, when either fails.
    bool CreateMainWindow();
    void DestroyMainWindow();
    // Tells why CreateMainWindow failed in the start's one line on standard
    // error: no display, or the windowing system's reason.
    void ReportWindowFailure();
    // The game window's procedure: keys, typed characters and the pointer as
    // engine events; destroy posts the quit message. Answers 0 when it
    // handled the message (default processing: 0 too).
    int WindowProc(const WindowMessage& message);
    // A pointer button at (x, y) of the client area: the position update
    // and MouseEvent of a move, then the button's KeyEvent on device 1.
    void OnMouseButton(int x, int y, int keyId, bool pressed);
    // A KeyEvent of the keyboard (device 0) at the pointer's position; the
    // low byte of flags is its state (1 pressed, 0 released).
    void PostKeyEvent(char16_t character, int keyId, int flags);
    // Hands every queued message of the window to WindowProc. False once
    // the quit message arrives, Quit was called, or SIGINT or SIGTERM asked
    // the game to end: the frame loop then ends.
    bool DispatchMessages();
    MessagePump& GetMessagePump() { return messagePump; }
    SDL_Window* GetWindow() const { return mpWindow; }

    // The XDG desktop folder with a trailing '/', created when missing; the
    // home folder when it cannot be made; empty when there is no home folder.
    String GetDesktopFolder() override;
    // UTC year, month, day, hour and minute joined by hyphens, without
    // leading zeros.
    String GetDateTimeText() override;
    // The display mode's size.
    int GetWidth() override;
    int GetHeight() override;
    // Minimises or restores the game window; while it is minimised the
    // ContinueGame window stands in for it. A window that was hidden only
    // changes its state. Without a game window (the windowless kind) only
    // the flag changes.
    void SetMinimized(bool minimized) override;
    bool IsMinimized() override;
    void SetMinimizedPicture(const String& fileName) override;

    const String& GetMinimizedPicture() const { return minimizedPicture; }
    // "HalvorineGame-" + the option "game" + "-" + the option "edition".
    const std::u16string& GetWindowClassName() const { return windowClassName; }
    const std::u16string& GetWindowTitle() const { return windowTitle; }

protected:
    // Whether Quit was called.
    bool IsQuitRequested() const { return quitRequested.load(); }
    void SetCommandLine(CommandLine* commandLine) { mpCommandLine = commandLine; }

    using KeyState = std::array<unsigned char, 256>;

    // Called by CreateMainWindow before it makes the window: a kind that
    // draws with OpenGL asks for its pixel format and answers true, so that
    // the window is made for OpenGL. None by default.
    virtual bool PrepareWindowPixelFormat();

    // The graphics check of a kind's start, its report logged: when it
    // fails, the "systeminsufficient" text and the report in the failed
    // check's message box. True when the device can run the game.
    // False (told in a message box, the log and on standard error) when the
    // machine cannot run the game; the run then ends with
    // InsufficientSystem.
    bool PassesConfigurationCheck();
    // The failed check's message box, without owner window; on standard
    // error when no box can be shown.
    virtual void ShowInsufficientMessage(const std::u16string& caption, const std::u16string& text);
    // Shows the game window and, when the application's start-up after the
    // window succeeds, runs frames until DispatchMessages ends them (SIGINT
    // and SIGTERM too), serving the watchdog between frames where asked.
    // The run's exit code: 0, or PostStartupFailed when the start-up after
    // the window failed (told on standard error).
    int ShowWindowAndRunFrames(CommandLine& commandLine, bool serveWatchdog);

    // Replaces the keyboard source by SDL's for the game window; false (and
    // no source) when it cannot be set up.
    bool CreateInputSource();
    // The key-state buffer of a device; null when there is none.
    unsigned char* GetKeyStateBuffer(int device);

    // The game window; null while there is none.
    SDL_Window* mpWindow;
    std::unique_ptr<DirectInputSource> mpInputSource;

private:
    // The client area's size: the window's, else the display mode's.
    void GetClientSize(int& width, int& height);

    ThreadGroup threads;
    MessagePump messagePump;
    // Why the last CreateMainWindow failed.
    std::string windowError;
    std::atomic<bool> quitRequested;
    bool minimized;
    String minimizedPicture;
    ContinueGame* mpContinueGame;
    CommandLine* mpCommandLine;
    std::map<int, ChildProcess*> processes;
    std::u16string windowTitle;
    std::u16string windowClassName;
    std::vector<std::unique_ptr<KeyState>> keyStates;
    float pointerX;
    float pointerY;
    float stepX;
    float stepY;
};

} // namespace Fm3
