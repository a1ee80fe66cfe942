#pragma once

#include "compat/sdl/WidgetWindow.h"

#include <string>

namespace Fm3
{

class Picture;
class UpdateWorker;

// The updater's window: an optional banner ("updater.bmp"), the status text,
// the progress bar, the remaining time with the rate, and the skip button, in
// the texts of the player's language. Its 100 ms timer steps the run's
// update worker, turns the worker's state into texts and the exit code,
// hands the version hash to the watchdog server and decides what starts
// when the updater ends. Without a display, or with "check", the same timer
// runs without a visible window.
//
// Exit codes: with "check" 0 up to date, 1 packets missing, 2 an error, 3
// offline, 5 a new updater is published. Otherwise 2 (the step that goes
// offline ends the work like an error); the game is then started, or a new
// updater in place of it. SIGTERM or Ctrl-C closes it within a timer period
// with 2, the installation as it was and nothing started.
class UpdaterWindow
{
public:
    static constexpr int Width = 320;
    static constexpr int Height = 160;
    static constexpr int HeightWithBanner = 230;
    // The banner's place at (10, 10); a larger picture shows its top-left
    // part.
    static constexpr int BannerWidth = 300;
    static constexpr int BannerHeight = 60;
    static constexpr int TimerMilliseconds = 100;
    static constexpr int ButtonId = 1;
    // The exit code after SIGTERM or Ctrl-C (as an error, in the check too).
    static constexpr int TerminatedExitCode = 2;
    static constexpr const char* Title = "Halvorine Smart Updater";
    static constexpr const char* BannerFile = "updater.bmp";

    UpdaterWindow() = default;
    ~UpdaterWindow();

    UpdaterWindow(const UpdaterWindow&) = delete;
    UpdaterWindow& operator=(const UpdaterWindow&) = delete;

    // Makes the window, shown when asked and a display runs (else the timer
    // runs without one), and starts the timer. False when a shown window
    // could not be made ("CreateWindow failed! ..." in "updater.log").
    bool Create(bool shown);
    // Runs the timer and the window's input until it closes; the exit code.
    // The first tick comes at once, and so does the one after a tick that
    // changed the worker's state; a tick that did not waits a timer period.
    int Run();
    void Destroy();

    // One tick of the timer.
    void OnTimer();
    // The skip button: the game is to be started, the window closes.
    void OnButton();

    bool IsClosed() const { return closed; }
    bool IsShown() const { return shown; }
    int GetExitCode() const { return exitCode; }
    const std::string& GetStatus() const { return status; }
    const std::string& GetInfo() const { return info; }
    const std::string& GetButtonText() const { return buttonText; }
    WidgetWindow& GetWidgets() { return widgets; }
    // The timer's period (tests run it faster).
    void SetTimerMilliseconds(int milliseconds) { timerMilliseconds = milliseconds; }

private:
    void ShowWidgets();
    void ShowBanner(const Picture& banner);
    // The status, info and bar while the worker downloads (states 2, 4, 6).
    void ShowProgress(int state);
    // The text in an error box when interactive, else (or when no box can be
    // shown) in "updater.log" and on the standard error.
    void ShowError(const std::u16string& errorText);
    // The worker's failure: interactive, in the player's words when its
    // kind has them (its technical text then goes to "updater.log"), else
    // its error text as it is; nothing without either.
    void ShowFailure(UpdateWorker& worker);
    void SetVersionHashParameter(const std::string& versionHash);
    // SIGTERM or Ctrl-C: closes with TerminatedExitCode, starting nothing.
    void Terminate();
    void Close();

    WidgetWindow widgets;
    bool shown = false;
    bool created = false;
    bool closed = false;
    bool timerRunning = false;
    bool busy = false;
    int timerMilliseconds = TimerMilliseconds;
    int previousState = 1;
    int lastShownSecond = 0;
    int exitCode = 2;
    // The client rectangle's top and bottom between which the controls lie.
    int top = 0;
    int bottom = Height;
    std::string status;
    std::string info;
    std::string buttonText;
};

} // namespace Fm3
