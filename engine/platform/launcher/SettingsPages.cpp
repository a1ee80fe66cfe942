/*
 * Holds the pages and the logic of the start-up settings window, without drawing anything. Each
 * page is a list of controls that ShowPage discards and builds anew, so an index into that list is
 * valid only until the next page. Open must come first, as it stores the objects the pages read
 * and fills the resolutions; ShowFirstPage follows. Input then arrives through the On methods,
 * while OnTimer waits for a running test. SaveOptions carries the selections back into the
 * configuration, and EndWindow sets the result and stops further commands.
 */
#include "engine/platform/launcher/SettingsPages.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/display/FmFullscreen.h"
#include "engine/platform/system/BenchmarkLauncher.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/services/config/SystemConfig.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>

namespace Fm3
{

namespace
{

String Number(int value)
{
    // The longest int, "-2147483648", needs 11 characters and the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return String(text);
}

std::u16string Wide(const String& text)
{
    std::u16string wide;
    NarrowToWide(wide, text.GetText());
    return wide;
}

} // namespace

SettingsPages::SettingsPages(FmFullscreen& modes) : modes(modes)
{
}

void SettingsPages::Open(TextTableInterface* texts, Application* application,
                         BenchmarkLauncher* benchmarkLauncher)
{
    mpApplication = application;
    mpBenchmarkLauncher = benchmarkLauncher;
    mpConfig = application ? application->GetSystemConfig() : nullptr;
    mpTexts = texts;
    prefix = "startup_";
    windowOpen = true;
    closed = false;
    result = 1;
    Log::Info("config dialog: checking resolutions");
    // GetResolutions appends and skips sizes already in the list, so entries of an earlier opening
    // have to go first.
    resolutions.clear();
    modes.GetResolutions(resolutions);
    if (mpConfig)
    {
        const String resolution("resolution");
        // The size the game runs at is offered even where the screen does
        // not list it (a screen of another size, a driver that lists only its
        // own mode), in its place by size, so that the box shows it selected.
        DisplayMode current;
        char rest = 0;
        // The trailing %c detects extra text: "800 x 600" converts two fields and is accepted,
        // "800 x 600b" converts three and is not. A size that is already listed is not added a
        // second time.
        if (std::sscanf(mpConfig->GetSelectedOptionString(resolution).GetText(), "%d x %d%c", &current.width,
                        &current.height, &rest) == 2 &&
            current.width > 0 && current.height > 0 &&
            std::none_of(resolutions.begin(), resolutions.end(),
                         [&current](const DisplayMode& size)
                         { return size.width == current.width && size.height == current.height; }))
        {
            // The place is before the first larger size, compared by width and then height: 1280 x
            // 720 goes between 1024 x 768 and 1280 x 1024. With no larger size it goes to the end.
            const auto place =
                std::find_if(resolutions.begin(), resolutions.end(),
                             [&current](const DisplayMode& size) {
                                 return size.width > current.width ||
                                        (size.width == current.width && size.height > current.height);
                             });
            current.fullscreen = 1;
            resolutions.insert(place, current);
        }
        // The option's values are rewritten from the list so that both have the same order.
        // RebuildDisplayModes depends on this when it uses a selection number of "resolution" as
        // an index into resolutions.
        mpConfig->ClearOptionValues(resolution);
        for (const DisplayMode& size : resolutions)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%d x %d", size.width, size.height);
            mpConfig->AddOptionValue(resolution, String(text));
        }
    }
}

// Without an application, or with a configuration it does not report as new, the main page comes
// first.
void SettingsPages::ShowFirstPage()
{
    ShowPage(mpApplication && mpApplication->IsNewSystemConfig() ? QuickSettings : Main);
}

// When there is no text table or the lookup fails, the id itself is shown, so a missing text is
// visible as its id.
std::u16string SettingsPages::GetText(const String& textId) const
{
    std::u16string text;
    if (!mpTexts || !mpTexts->GetText(text, textId))
        text = Wide(textId);
    return text;
}

std::u16string SettingsPages::GetLabelText(const String& textId) const
{
    std::u16string text = GetText(textId);
    // Only the first "<br/>" is turned into a line break; any further one stays in the text as
    // written.
    const std::u16string::size_type at = text.find(u"<br/>");
    if (at != std::u16string::npos)
        text.replace(at, 5, u"\r\n");
    return text;
}

String SettingsPages::Prefixed(const char* word) const
{
    return prefix + String(word);
}

// Returns the position in controls instead of a reference, because a reference would become
// invalid when the next control makes the vector grow.
int SettingsPages::AddLabel(int x, int y, int width, int height, int id, const String& textId)
{
    SettingsControl label;
    label.kind = SettingsControl::Label;
    label.id = id;
    label.x = x;
    label.y = y;
    label.width = width;
    label.height = height;
    label.text = GetLabelText(textId);
    controls.push_back(label);
    return static_cast<int>(controls.size()) - 1;
}

// flag means "checked" for a check box and "default button" otherwise. A check box ignores the
// given size for its own 13 x 13 square and uses it for the label: at 290, 218 with size 200 x 12
// the label lies at 316, 215 and measures 174 x 18. The index returned is that of the box, not of
// the label added after it.
int SettingsPages::AddButton(int x, int y, int width, int height, int id, bool checkBox, bool flag,
                             const String& textId)
{
    SettingsControl button;
    button.id = id;
    button.x = x;
    button.y = y;
    if (checkBox)
    {
        button.kind = SettingsControl::CheckBox;
        button.width = 13;
        button.height = 13;
        button.checked = flag;
        controls.push_back(button);
        const int index = static_cast<int>(controls.size()) - 1;
        // The label reaches 3 pixels above and below the box's row, so that
        // a line of text stands whole beside the box.
        AddLabel(x + 26, y - 3, width - 26, height + 6, 0, textId);
        return index;
    }
    button.kind = SettingsControl::Button;
    button.width = width;
    button.height = height;
    button.isDefault = flag;
    button.text = GetLabelText(textId);
    controls.push_back(button);
    return static_cast<int>(controls.size()) - 1;
}

// The id stays 0, so combo boxes cannot be told apart by Find; callers must keep the returned
// index.
int SettingsPages::AddComboBox(int x, int y, int width, int listHeight)
{
    SettingsControl box;
    box.kind = SettingsControl::ComboBox;
    box.x = x;
    box.y = y;
    box.width = width;
    box.height = 21;
    box.listHeight = listHeight;
    controls.push_back(box);
    return static_cast<int>(controls.size()) - 1;
}

// Labels are passed over because their ids serve other purposes, such as 3 for right alignment,
// and several labels share one id.
int SettingsPages::Find(int id) const
{
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        if (controls[i].id == id && controls[i].kind != SettingsControl::Label)
            return static_cast<int>(i);
    }
    return -1;
}

// A number outside the entries clears the selection to -1, so the entries must be filled in before
// this is called.
void SettingsPages::SetSelection(int control, int n)
{
    if (control < 0 || control >= static_cast<int>(controls.size()))
        return;
    SettingsControl& box = controls[control];
    box.selection = n >= 0 && n < static_cast<int>(box.items.size()) ? n : -1;
}

// Everything that refers to a control by index is reset together with the list, or it would point
// at a control of the next page. sliderPosition is left alone, so the slider keeps its place when
// its page is shown again.
void SettingsPages::ClearPage()
{
    controls.clear();
    focus = -1;
    sliderFocus = false;
    sliderDragging = false;
    optionBoxes.clear();
    resolutionBox = -1;
    colorDepthBox = -1;
    refreshBox = -1;
    Changed();
}

// The old page is cleared before the new one is built, since the builders only append. An unknown
// number leaves an empty page.
void SettingsPages::ShowPage(int newPage, bool good)
{
    ClearPage();
    page = newPage;
    goodResult = good;
    switch (newPage)
    {
        case Main:
            BuildMainPage();
            break;
        case TestRunning:
            BuildTestRunningPage();
            break;
        case TestResult:
            BuildTestResultPage(good);
            break;
        case QuickSettings:
            BuildQuickSettingsPage();
            break;
        case AllOptions:
            BuildAllOptionsPage();
            break;
        default:
            break;
    }
}

void SettingsPages::BuildMainPage()
{
    const int ok = AddButton(290, 40, 200, 40, IdAccept, false, true, String("startup_button_ok"));
    AddButton(290, 100, 200, 40, IdOptions, false, false, String("startup_button_config"));
    AddButton(290, 160, 200, 40, IdHelp, false, false, String("startup_button_help"));
    AddButton(290, 300, 200, 40, IdExit, false, false, String("startup_button_exit"));
    SetFocus(ok);
}

// No control gets the focus and none is the default, so Return sends IdOk, which does nothing on
// this page.
void SettingsPages::BuildTestRunningPage()
{
    AddLabel(290, 40, 200, 200, 1, Prefixed("auto_help"));
    AddButton(290, 300, 200, 40, IdBack, false, false, String("startup_button_cancel"));
}

void SettingsPages::BuildTestResultPage(bool good)
{
    // failure matters only when good is false. A cancelled test has no text of its own and falls
    // through to "result_bad".
    const char* bad = failure == NotStarted  ? "result_nostart"
                      : failure == RunFailed ? "result_failed"
                                             : "result_bad";
    AddLabel(290, 40, 200, 200, 0, Prefixed(good ? "result_ok" : bad));
    const int button = AddButton(290, 300, 200, 40, IdAccept, false, true,
                                 String(good ? "startup_button_accept" : "startup_button_cancel"));
    SetFocus(button);
}

// The index counts sibling elements from the first "attribute" on. It is the number SaveOptions
// later passes to SetSelectedOptionNrByIndex, so it must follow the order of the defaults and not
// the order on the page.
int SettingsPages::DefaultsIndexOf(const char* id) const
{
    TiXmlElement* defaults = mpConfig ? mpConfig->GetDefaults() : nullptr;
    if (!defaults)
        return -1;
    int index = 0;
    for (TiXmlElement* option = defaults->FirstChildElement("attribute"); option;
         option = option->NextSiblingElement(), ++index)
    {
        const char* optionId = option->Attribute("id");
        if (optionId && String(optionId) == String(id))
            return index;
    }
    return -1;
}

// Positions without a box are filled with -1, which SaveOptions skips. An option that is not among
// the defaults gets no entry, so the loop in SaveOptions does not write it.
void SettingsPages::PlaceOptionBox(int defaultsIndex, int control)
{
    if (defaultsIndex < 0)
        return;
    if (static_cast<int>(optionBoxes.size()) <= defaultsIndex)
        optionBoxes.resize(static_cast<std::size_t>(defaultsIndex) + 1, -1);
    optionBoxes[defaultsIndex] = control;
}

void SettingsPages::BuildQuickSettingsPage()
{
    AddLabel(290, 40, 200, 25, 0, Prefixed("resolution"));
    resolutionBox = AddComboBox(290, 65, 200, 120);
    if (mpConfig)
    {
        const String resolution("resolution");
        const Array<String> values = mpConfig->GetOptionValues(resolution);
        for (int i = 0; i < values.GetQuantity(); ++i)
            controls[resolutionBox].items.push_back(Wide(values[i]));
        SetSelection(resolutionBox, mpConfig->GetSelectedOptionNr(resolution));
    }
    // The resolution box stands where "resolution" stands among the defaults
    // (the second option), so that saving writes it there.
    const int at = DefaultsIndexOf("resolution");
    PlaceOptionBox(at >= 0 ? at : 1, resolutionBox);

    AddLabel(290, 105, 200, 25, 0, Prefixed("scenery"));
    SettingsControl slider;
    slider.kind = SettingsControl::Slider;
    slider.id = IdSlider;
    slider.x = 290;
    slider.y = 130;
    slider.width = 200;
    slider.height = 25;
    // Its index is not kept: the slider methods look it up by IdSlider, and its value lives in
    // sliderPosition instead of in the control.
    controls.push_back(slider);
    AddLabel(290, 155, 100, 40, 0, Prefixed("performance"));
    AddLabel(390, 155, 100, 40, 3, Prefixed("quality"));
    AddButton(290, 218, 200, 12, IdManual, true, false, String("startup_button_manual"));
    const int start = AddButton(290, 240, 200, 40, IdStartTest, false, true, String("startup_button_config"));
    const bool fresh = mpApplication && mpApplication->IsNewSystemConfig();
    AddButton(290, 300, 200, 40, IdBack, false, false,
              String(fresh ? "startup_button_reset" : "startup_button_cancel"));
    SetFocus(start);
}

void SettingsPages::BuildAllOptionsPage()
{
    AddLabel(10, 5, 530, 90, 1, String("startup_manualhelp"));
    Array<String> ids;
    if (mpConfig)
        ids = mpConfig->GetOptionIds();
    const int count = ids.GetQuantity();
    const bool oneColumn = count < 10;
    const int labelWidth = oneColumn ? 140 : 127;
    const int rows = oneColumn ? count : (count + 1) / 2;
    // Centres the rows in a space of nine rows of 25 pixels that begins at 100. With 12 options
    // there are two columns of 6 rows, so top is 3 * 25 / 2 + 100 = 137.
    const int top = (9 - rows) * 25 / 2 + 100;
    for (int i = 0; i < count; ++i)
    {
        // With 12 options, number 7 falls in column 7 / 6 = 1 and row 7 % 6 = 1. The division is
        // reached only with two columns, where rows is at least 5.
        const int column = oneColumn ? 0 : i / rows;
        const int row = oneColumn ? i : i % rows;
        const int labelX = oneColumn ? 130 : (column == 0 ? 10 : 285);
        const int y = top + row * 25;
        const String& id = ids[i];
        AddLabel(labelX, y, labelWidth, 20, 1, prefix + id);
        const int box = AddComboBox(labelX + labelWidth, y - 1, labelWidth, 200);
        PlaceOptionBox(DefaultsIndexOf(id.GetText()), box);

        // The screen options show their values as they are, since they are numbers. For the others
        // a text is looked up under the prefix, the option id, an underscore and the value.
        const bool raw = id == String("resolution") || id == String("colordepth") || id == String("refresh");
        if (id == String("resolution"))
            resolutionBox = box;
        else if (id == String("colordepth"))
            colorDepthBox = box;
        else if (id == String("refresh"))
            refreshBox = box;
        const Array<String> values = mpConfig->GetOptionValues(id);
        for (int v = 0; v < values.GetQuantity(); ++v)
            controls[box].items.push_back(raw ? Wide(values[v])
                                              : GetText(prefix + id + String("_") + values[v]));
        // An option whose values the configuration does not list offers the
        // one it holds (the screen's lists are filled below).
        if (values.GetQuantity() == 0 && !raw)
            controls[box].items.push_back(Wide(mpConfig->GetSelectedOptionString(id)));
        SetSelection(box, mpConfig->GetSelectedOptionNr(id));
        if (values.GetQuantity() == 0 && !raw)
            SetSelection(box, 0);
    }
    // This has to wait until the loop is done, because it needs all three screen boxes and
    // replaces the entries of the depth and refresh boxes.
    RebuildDisplayModes();
    const int accept = AddButton(20, 340, 140, 25, IdAccept, false, true, String("startup_button_accept"));
    AddButton(205, 340, 140, 25, IdReset, false, false, String("startup_button_reset"));
    AddButton(390, 340, 140, 25, IdBack, false, false, String("startup_button_cancel"));
    SetFocus(accept);
}

// Refills the depth and refresh values, in the configuration and in the boxes where the page has
// them, for the selected resolution. The order matters: the current choices are stored first, then
// the lists are replaced, then the choices are looked up again by their text.
void SettingsPages::RebuildDisplayModes()
{
    Log::Debug("Rebuilding displaymodes");
    Log::Debug("Checking resolution");
    if (!mpConfig)
        return;
    const String colorDepth("colordepth");
    const String refresh("refresh");
    // Without a resolution box (after the test) the configuration's own
    // resolution counts.
    int index = resolutionBox >= 0 ? controls[resolutionBox].selection
                                   : mpConfig->GetSelectedOptionNr(String("resolution"));
    // No selection, or a number beyond the list, counts as the first resolution.
    if (index < 0 || index >= static_cast<int>(resolutions.size()))
        index = 0;

    if (windowOpen)
    {
        // A selection is a number into the old list, so it must reach the configuration before
        // that list is cleared. A box without a selection leaves the configured choice alone.
        if (colorDepthBox >= 0 && controls[colorDepthBox].selection >= 0)
            mpConfig->SetSelectedOptionNr(colorDepth, controls[colorDepthBox].selection);
        if (refreshBox >= 0 && controls[refreshBox].selection >= 0)
            mpConfig->SetSelectedOptionNr(refresh, controls[refreshBox].selection);
    }
    if (resolutions.empty())
        return;

    const DisplayMode& size = resolutions[index];
    std::vector<int> rates = modes.GetRefreshRates(size.width, size.height);
    std::vector<int> depths = modes.GetDepths(size.width, size.height);
    // A screen that reports none still leaves one choice: the one held, else
    // the usual one.
    const auto heldOr = [this](const String& id, int usual)
    {
        const int held = mpConfig->GetSelectedOptionInt(id);
        return held > 0 ? held : usual;
    };
    // This happens, for example, for the size Open added although the screen does not list it. A
    // held refresh of 75 then becomes the only choice; a held 0 gives 60. The held values are read
    // before the lists are cleared below.
    if (rates.empty())
        rates.push_back(heldOr(refresh, 60));
    if (depths.empty())
        depths.push_back(heldOr(colorDepth, 32));
    mpConfig->ClearOptionValues(colorDepth);
    mpConfig->ClearOptionValues(refresh);
    for (int box : {colorDepthBox, refreshBox})
    {
        if (box >= 0)
        {
            controls[box].items.clear();
            controls[box].selection = -1;
        }
    }
    Log::Debug("Retrieving %d frequencies", static_cast<int>(rates.size()));
    for (int rate : rates)
    {
        mpConfig->AddOptionValue(refresh, Number(rate));
        if (refreshBox >= 0)
            controls[refreshBox].items.push_back(Wide(Number(rate)));
    }
    Log::Debug("Retrieving %d depths", static_cast<int>(depths.size()));
    for (int depth : depths)
    {
        mpConfig->AddOptionValue(colorDepth, Number(depth));
        if (colorDepthBox >= 0)
            controls[colorDepthBox].items.push_back(Wide(Number(depth)));
    }

    Log::Debug("checking selected frequency/bpp");
    const std::pair<int, const String*> boxes[] = {{refreshBox, &refresh}, {colorDepthBox, &colorDepth}};
    for (const auto& [box, option] : boxes)
    {
        if (box < 0)
            continue;
        // The search is by text because positions shift with the resolution: "75" may be third in
        // one list and second in the next. A value the new list lacks falls back to the first
        // entry.
        const std::u16string selected = Wide(mpConfig->GetSelectedOptionString(*option));
        const std::vector<std::u16string>& items = controls[box].items;
        const auto found = std::find(items.begin(), items.end(), selected);
        Log::Debug("setting selected frequency/bpp");
        SetSelection(box, found == items.end() ? 0 : static_cast<int>(found - items.begin()));
    }
    Changed();
}

// The rebuild comes first because it can renumber the depth and refresh entries; only afterwards
// do the selections match the values in the configuration. On a page without option boxes the loop
// has nothing to write, and only the screen lists are refreshed. The caller still has to call
// Save.
void SettingsPages::SaveOptions()
{
    Log::Debug("Saving Options");
    RebuildDisplayModes();
    if (!mpConfig)
        return;
    for (std::size_t i = 0; i < optionBoxes.size(); ++i)
    {
        const int box = optionBoxes[i];
        if (box >= 0 && controls[box].selection >= 0)
            mpConfig->SetSelectedOptionNrByIndex(static_cast<int>(i), controls[box].selection);
    }
}

// Clearing windowOpen keeps RebuildDisplayModes from taking over box selections from now on, and
// closed makes OnCommand and OnKey ignore input. The controls themselves remain.
void SettingsPages::EndWindow(int withResult)
{
    result = withResult;
    timerRunning = false;
    windowOpen = false;
    closed = true;
    Changed();
}

void SettingsPages::OnClose()
{
    EndWindow(1);
}

void SettingsPages::StartTest()
{
    // Saving comes before Start, so the stored configuration already holds the choices of this
    // page when the test begins.
    SaveOptions();
    if (mpConfig)
        mpConfig->Save();
    // The slider maps to a number from 60 at position 0 down to 20 at sliderMaximum; with a
    // maximum of 10, position 5 would give 60 - 200 / 10 = 40. OnTimer reads testStarted later to
    // choose the failure text.
    testStarted = mpBenchmarkLauncher && mpBenchmarkLauncher->Start(60 - sliderPosition * 40 / sliderMaximum);
    timerRunning = true;
    ShowPage(TestRunning);
}

// What a command does depends on the page, and a pair that is not handled does nothing. The window
// ends with result 0 when accepted on the main page, 1 when left from there and 2 for help, which
// works from any page.
void SettingsPages::OnCommand(int id)
{
    if (closed)
        return;
    switch (id)
    {
        case IdOk:
        case IdAccept:
            if (page == Main)
            {
                EndWindow(0);
            }
            else if (page == TestResult || page == AllOptions)
            {
                SaveOptions();
                if (mpConfig)
                    mpConfig->Save();
                ShowPage(Main);
            }
            break;
        case IdCancel:
        case IdExit:
        case IdBack:
            if (page == Main)
            {
                EndWindow(1);
            }
            else if (page == TestRunning)
            {
                // The test itself runs on to its end.
                timerRunning = false;
                if (mpBenchmarkLauncher)
                    mpBenchmarkLauncher->Cancel();
                // Set before ShowPage, because building the result page reads it.
                failure = Cancelled;
                ShowPage(TestResult, false);
            }
            else if (page == TestResult || page == QuickSettings)
            {
                ShowPage(Main);
            }
            else if (page == AllOptions)
            {
                ShowPage(QuickSettings);
            }
            break;
        case IdOptions:
            if (page == Main)
                ShowPage(QuickSettings);
            else if (page == TestResult || page == QuickSettings)
                ShowPage(AllOptions);
            break;
        case IdHelp:
            EndWindow(2);
            break;
        case IdReset:
            if (mpConfig)
                mpConfig->ResetToDefaults();
            // Building the page again is what brings the reset values into the boxes.
            ShowPage(AllOptions);
            break;
        case IdStartTest:
        {
            // The check box decides between the two ways on: checked, the options are stored and
            // the full list opens; otherwise the test starts. On a page without the box the test
            // is started.
            const int manual = Find(IdManual);
            if (manual >= 0 && controls[manual].checked)
            {
                SaveOptions();
                ShowPage(AllOptions);
            }
            else
            {
                StartTest();
            }
            break;
        }
        case IdManual:
        {
            const int manual = Find(IdManual);
            if (manual >= 0)
            {
                controls[manual].checked = !controls[manual].checked;
                Changed();
            }
            break;
        }
        default:
            break;
    }
}

void SettingsPages::OnTimer()
{
    if (!timerRunning || !mpBenchmarkLauncher || !mpBenchmarkLauncher->IsFinished())
        return;
    // Stopped first so that a finished test is handled once, even if the timer keeps calling.
    timerRunning = false;
    // The test run has written what it found into "SystemConfig.xml".
    if (mpApplication)
    {
        mpApplication->LoadSystemConfig();
        // The pointer is fetched again after loading so that the following pages use the
        // configuration the application holds now.
        mpConfig = mpApplication->GetSystemConfig();
    }
    const bool failed = mpBenchmarkLauncher->HasFailed();
    // Set after every finished test but used only when the launcher reports a failure.
    failure = testStarted ? RunFailed : NotStarted;
    ShowPage(TestResult, !failed);
}

void SettingsPages::OnSelect(int control, int n)
{
    if (control < 0 || control >= static_cast<int>(controls.size()) ||
        controls[control].kind != SettingsControl::ComboBox)
        return;
    SetSelection(control, n);
    Changed();
    // The quick page has no depth or refresh box, so this only renews the lists in the
    // configuration. On the full page a new resolution takes effect on them in SaveOptions.
    if (page == QuickSettings && control == resolutionBox)
        RebuildDisplayModes();
}

void SettingsPages::SetFocus(int control)
{
    // A label or an index past the end leaves the focus where it is; a negative number is let
    // through and takes the focus away.
    if (control >= static_cast<int>(controls.size()) || (control >= 0 && !controls[control].TakesFocus()))
        return;
    focus = control;
    sliderFocus = control >= 0 && controls[control].kind == SettingsControl::Slider;
    Changed();
}

void SettingsPages::OnKey(Key key)
{
    if (closed)
        return;
    const int count = static_cast<int>(controls.size());
    switch (key)
    {
        case Tab:
        case BackTab:
        {
            // Stepping by count - 1 modulo count goes back by one without a negative number: from
            // 0 among 5 controls, (0 + 4) % 5 is 4.
            const int step = key == Tab ? 1 : count - 1;
            // Without a focus the start lies one step before the wanted end, so Tab tries control
            // 0 first and BackTab the last one. The loop tries each control once at most and does
            // not run on an empty page, which also avoids a division by zero.
            int at = focus >= 0 ? focus : (key == Tab ? count - 1 : 0);
            for (int i = 0; i < count; ++i)
            {
                at = (at + step) % count;
                if (controls[at].TakesFocus())
                {
                    SetFocus(at);
                    break;
                }
            }
            break;
        }
        case Return:
        {
            // The focused push button, else the default one, else "ok".
            if (focus >= 0 && controls[focus].kind == SettingsControl::Button)
            {
                OnCommand(controls[focus].id);
                break;
            }
            // A focused check box, combo box or slider does not take Return; the default button
            // gets it. If a page had several default buttons, the last would win.
            int id = IdOk;
            for (const SettingsControl& control : controls)
            {
                if (control.kind == SettingsControl::Button && control.isDefault)
                    id = control.id;
            }
            OnCommand(id);
            break;
        }
        case Escape:
            OnCommand(IdCancel);
            break;
        case Space:
            // Space also works on check boxes, whose command toggles them.
            if (focus >= 0 && (controls[focus].kind == SettingsControl::Button ||
                               controls[focus].kind == SettingsControl::CheckBox))
                OnCommand(controls[focus].id);
            break;
        case Up:
        case Down:
            if (focus >= 0 && controls[focus].kind == SettingsControl::ComboBox)
            {
                const SettingsControl& box = controls[focus];
                const int last = static_cast<int>(box.items.size()) - 1;
                const int n = std::clamp(box.selection + (key == Down ? 1 : -1), 0, last);
                if (last >= 0 && n != box.selection)
                    OnSelect(focus, n);
            }
            break;
    }
}

void SettingsPages::SliderMoveTo(int x)
{
    const int slider = Find(IdSlider);
    if (slider < 0)
        return;
    const int width = controls[slider].width;
    x = std::clamp(x, 0, width - 1);
    const int range = sliderMaximum - sliderMinimum;
    // Divides the width into range + 1 equal parts, one for each position. With a width of 200 and
    // a range of 10, x = 100 gives 1100 / 200 = 5 and x = 199 gives 2189 / 200 = 10.
    const int value = sliderMinimum + std::min((range + 1) * x / width, range);
    if (value != sliderPosition)
    {
        sliderPosition = value;
        Changed();
    }
}

void SettingsPages::OnSliderPress(int x)
{
    const int slider = Find(IdSlider);
    if (slider < 0)
        return;
    // Only a press on a page with a slider starts a drag; OnSliderDrag ignores movement without
    // it, and ClearPage ends it when the page changes.
    sliderDragging = true;
    SetFocus(slider);
    SliderMoveTo(x);
    Changed();
}

void SettingsPages::OnSliderDrag(int x)
{
    if (sliderDragging)
        SliderMoveTo(x);
}

void SettingsPages::OnSliderRelease(int x)
{
    sliderDragging = false;
    SliderMoveTo(x);
    Changed();
}

} // namespace Fm3
