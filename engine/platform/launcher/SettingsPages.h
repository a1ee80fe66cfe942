#pragma once

#include "engine/foundation/core/String.h"
#include "engine/platform/launcher/SettingsControl.h"
#include "engine/runtime/system/DisplayMode.h"

#include <string>
#include <vector>

namespace Fm3
{

class Application;
class BenchmarkLauncher;
class FmFullscreen;
class SystemConfig;
class TextTableInterface;

// The pages of the start-up settings window and what its controls do: the
// main page, the running and finished performance test, the quick settings
// and all options. It holds the controls of the shown page with their
// state; the window draws them and hands the player's input in. It runs
// without a display.
class SettingsPages
{
public:
    enum Page
    {
        Main = 0,
        TestRunning = 1,
        TestResult = 2,
        QuickSettings = 3,
        AllOptions = 4
    };

    // Control ids.
    enum
    {
        IdOk = 1,
        IdCancel = 2,
        IdExit = 100,
        IdOptions = 101,
        IdAccept = 102,
        IdHelp = 103,
        IdBack = 104,
        IdReset = 105,
        IdStartTest = 106,
        IdManual = 110,
        IdSlider = 111
    };

    // What the keyboard does in the window.
    enum Key
    {
        Tab,
        BackTab,
        Return,
        Escape,
        Space,
        Up,
        Down
    };

    // Why the test found no settings, told on page 2.
    enum Failure
    {
        // The player cancelled it.
        Cancelled,
        // The updater did not start the test run.
        NotStarted,
        // The test run ended with an error, or how it ended cannot be told.
        RunFailed
    };

    static constexpr int TimerId = 200;
    static constexpr int TimerPeriod = 1000;

    // The modes must outlive the pages.
    explicit SettingsPages(FmFullscreen& modes);

    // Takes the application's configuration and the texts and lists the
    // screen's resolutions as the values of "resolution". The window then
    // counts as open.
    void Open(TextTableInterface* texts, Application* application, BenchmarkLauncher* benchmarkLauncher);
    // Page 3 for a configuration made new at this start, else page 0.
    void ShowFirstPage();
    // Replaces the controls by those of the page; good chooses the result
    // shown on page 2.
    void ShowPage(int page, bool good = true);

    // A command of a control (or of the keyboard: 1 ok, 2 cancel).
    void OnCommand(int id);
    // The window's close box: quits.
    void OnClose();
    // Timer 200: polls the running test.
    void OnTimer();
    // The player chose entry n of the combo box at the control index.
    void OnSelect(int control, int n);
    void OnKey(Key key);
    // The quality slider: the left button pressed, the pointer moved with
    // it held, the button released; x in the slider's own pixels.
    void OnSliderPress(int x);
    void OnSliderDrag(int x);
    void OnSliderRelease(int x);
    // Gives the focus to the control at the index (-1: none).
    void SetFocus(int control);

    void SaveOptions();
    void RebuildDisplayModes();

    int GetPage() const { return page; }
    bool IsGoodResult() const { return goodResult; }
    Failure GetFailure() const { return failure; }
    // 0 play, 1 quit, 2 help.
    int GetResult() const { return result; }
    // Set once a command or the close box ended the window.
    bool IsClosed() const { return closed; }
    bool IsTimerRunning() const { return timerRunning; }
    const std::vector<SettingsControl>& GetControls() const { return controls; }
    // The index of the control of the id, -1 when the page has none.
    int Find(int id) const;
    int GetFocus() const { return focus; }
    // Counts every change of what is shown.
    unsigned int GetVersion() const { return version; }
    SystemConfig* GetSystemConfig() const { return mpConfig; }

    int GetSliderMinimum() const { return sliderMinimum; }
    int GetSliderMaximum() const { return sliderMaximum; }
    int GetSliderPosition() const { return sliderPosition; }
    bool IsSliderDragging() const { return sliderDragging; }
    bool HasSliderFocus() const { return sliderFocus; }

    // Position i: the combo box (control index) of the i-th option of the
    // configuration's defaults, -1 for none.
    const std::vector<int>& GetOptionBoxes() const { return optionBoxes; }
    const std::vector<DisplayMode>& GetResolutions() const { return resolutions; }

    // The text of the table for the id; the id itself when the table has no
    // such text.
    std::u16string GetText(const String& textId) const;
    // The same with the first "<br/>" made a line break.
    std::u16string GetLabelText(const String& textId) const;

private:
    int AddLabel(int x, int y, int width, int height, int id, const String& textId);
    int AddButton(int x, int y, int width, int height, int id, bool checkBox, bool flag, const String& textId);
    int AddComboBox(int x, int y, int width, int listHeight);
    // The text id made of the prefix "startup_" and the word.
    String Prefixed(const char* word) const;
    void ClearPage();
    void BuildMainPage();
    void BuildTestRunningPage();
    void BuildTestResultPage(bool good);
    void BuildQuickSettingsPage();
    void BuildAllOptionsPage();
    // The position of the option among the defaults, -1 when it has none.
    int DefaultsIndexOf(const char* id) const;
    void PlaceOptionBox(int defaultsIndex, int control);
    void SetSelection(int control, int n);
    void SliderMoveTo(int x);
    void EndWindow(int withResult);
    void StartTest();
    void Changed() { ++version; }

    FmFullscreen& modes;
    Application* mpApplication = nullptr;
    BenchmarkLauncher* mpBenchmarkLauncher = nullptr;
    SystemConfig* mpConfig = nullptr;
    TextTableInterface* mpTexts = nullptr;
    String prefix;

    int page = Main;
    bool goodResult = true;
    Failure failure = Cancelled;
    bool testStarted = false;
    int result = 1;
    bool windowOpen = false;
    bool closed = false;
    bool timerRunning = false;
    unsigned int version = 0;

    std::vector<SettingsControl> controls;
    int focus = -1;
    std::vector<int> optionBoxes;
    int resolutionBox = -1;
    int colorDepthBox = -1;
    int refreshBox = -1;
    std::vector<DisplayMode> resolutions;

    bool sliderDragging = false;
    bool sliderFocus = false;
    int sliderMinimum = 0;
    int sliderMaximum = 2;
    int sliderPosition = 1;
};

} // namespace Fm3
