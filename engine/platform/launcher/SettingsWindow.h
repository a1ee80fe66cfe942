#pragma once

#include "compat/sdl/WidgetWindow.h"
#include "engine/foundation/core/String.h"
#include "engine/platform/display/FmFullscreen.h"
#include "engine/platform/launcher/SettingsPages.h"
#include "engine/runtime/app/Launcher.h"

#include <string>

namespace Fm3
{

class CommandLine;

// The start-up settings window: a window of 550 x 412 with the launcher
// picture in its left part and the pages of SettingsPages on the right. It
// runs its own loop until the player plays, quits or asks for help; while
// the performance test runs it polls it once a second.
class SettingsWindow : public Launcher
{
public:
    static constexpr int Width = 550;
    static constexpr int Height = 412;

    // What went wrong when Run answered 3.
    enum Status
    {
        Running = 0,
        RegistrationFailed = 3,
        CreationFailed = 4,
        UnregistrationFailed = 5
    };

    // Its window class is "HalvorineLauncher-" + the option "game" + "-" +
    // the option "edition".
    explicit SettingsWindow(CommandLine* commandLine);
    ~SettingsWindow() override;

    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // The living one, or null.
    static SettingsWindow* Current();

    int Run(void* instance, TextTableInterface* textTable, Application* application, FileIO* fileIO,
            BenchmarkLauncher* benchmarkLauncher) override;
    // The best listed mode of its size, depth and rate, switched to.
    bool ApplyDisplayMode(const DisplayMode& mode) override;

    int GetStatus() const { return status; }
    const std::u16string& GetClassName() const { return className; }
    SettingsPages& GetPages() { return pages; }
    WidgetWindow& GetWidgets() { return widgets; }
    FmFullscreen& GetModes() { return modes; }

private:
    bool SetUpWindow(FileIO* fileIO);
    // Gives the window the controls of the page as they are now.
    void ShowControls();
    void Dispatch(const WidgetInput& input);
    void RunLoop();

    int status = Running;
    String pictureName;
    std::u16string className;
    Application* mpApplication = nullptr;
    BenchmarkLauncher* mpBenchmarkLauncher = nullptr;
    FmFullscreen modes;
    SettingsPages pages;
    WidgetWindow widgets;
    unsigned int shownVersion = 0;
};

} // namespace Fm3
