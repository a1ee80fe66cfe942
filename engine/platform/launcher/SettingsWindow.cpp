/*
 * Runs the start-up settings window: it turns the controls held by the pages into widgets, waits
 * for input and hands that input back to the pages until they count as closed. Run opens the
 * pages, creates the window and enters the loop, and its return value is the pages' result or
 * Launcher::Failed. The pages own the state, and the window redraws only when their version number
 * differs from the one last drawn. Widgets and controls share the same indices, which is how input
 * finds its control.
 */
#include "engine/platform/launcher/SettingsWindow.h"

#include "compat/os/TerminationSignals.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/services/image/Picture.h"

#include <chrono>
#include <memory>

namespace Fm3
{

namespace
{

// The window constructed last, not owned; null when there is none.
SettingsWindow* living = nullptr;

// A text as the widgets' font takes it: UTF-8, line breaks kept, carriage
// returns dropped; the font draws every Latin-1 letter (the umlauts too).
std::string Drawable(const std::u16string& text)
{
    std::u16string kept;
    for (char16_t c : text)
    {
        if (c != u'\r')
            kept += c;
    }
    std::string utf8;
    WideToUtf8(utf8, kept);
    return utf8;
}

// Fields that a kind does not set keep the defaults of Widget. The slider's range and position
// come from the pages, because the control itself does not supply them here.
Widget ToWidget(const SettingsControl& control, const SettingsPages& pages, bool focused)
{
    Widget widget;
    widget.id = control.id;
    widget.x = control.x;
    widget.y = control.y;
    widget.width = control.width;
    widget.height = control.height;
    widget.text = Drawable(control.text);
    widget.focused = focused;
    switch (control.kind)
    {
        case SettingsControl::Label:
            widget.kind = Widget::Text;
            widget.alignBottom = true;
            widget.alignRight = control.IsRightAligned();
            break;
        case SettingsControl::Button:
            widget.kind = Widget::Button;
            widget.isDefault = control.isDefault;
            break;
        case SettingsControl::CheckBox:
            widget.kind = Widget::CheckBox;
            widget.checked = control.checked;
            break;
        case SettingsControl::ComboBox:
            widget.kind = Widget::DropDown;
            for (const std::u16string& item : control.items)
                widget.items.push_back(Drawable(item));
            widget.selection = control.selection;
            widget.listHeight = control.listHeight;
            break;
        case SettingsControl::Slider:
            widget.kind = Widget::Slider;
            widget.minimum = pages.GetSliderMinimum();
            widget.maximum = pages.GetSliderMaximum();
            widget.position = pages.GetSliderPosition();
            widget.dragging = pages.IsSliderDragging();
            // Replaces the index-based focus set above: the pages keep the slider's focus in a
            // flag of its own.
            widget.focused = pages.HasSliderFocus();
            break;
    }
    return widget;
}

} // namespace

// Game "demo" and edition "full" give the class name "HalvorineLauncher-demo-full". Without a
// command line both words stay as constructed, and the two hyphens remain.
SettingsWindow::SettingsWindow(CommandLine* commandLine) : pictureName("textures/launcher.jpg"), pages(modes)
{
    living = this;
    String game;
    String edition;
    if (commandLine)
    {
        commandLine->GetString("game", game);
        commandLine->GetString("edition", edition);
    }
    std::u16string gamePart;
    std::u16string editionPart;
    NarrowToWide(gamePart, game.GetText());
    NarrowToWide(editionPart, edition.GetText());
    className = u"HalvorineLauncher-" + gamePart + u"-" + editionPart;
}

SettingsWindow::~SettingsWindow()
{
    // Run destroys the widgets itself after its loop, so Destroy has to bear a second call.
    widgets.Destroy();
    // A newer window may have taken the place meanwhile; its entry must survive the end of this
    // one.
    if (living == this)
        living = nullptr;
}

SettingsWindow* SettingsWindow::Current()
{
    return living;
}

// The requested values are not set directly: FindMode first picks a mode for them, and that one
// goes to SetMode, whose success is returned.
bool SettingsWindow::ApplyDisplayMode(const DisplayMode& mode)
{
    const DisplayMode best =
        modes.FindMode(mode.width, mode.height, mode.fullscreen != 0, mode.colorDepth, mode.refreshRate);
    return modes.SetMode(best);
}

int SettingsWindow::Run(void*, TextTableInterface* textTable, Application* application, FileIO* fileIO,
                        BenchmarkLauncher* benchmarkLauncher)
{
    mpApplication = application;
    mpBenchmarkLauncher = benchmarkLauncher;

    // The window would wait where nobody sees it.
    if (!GameWindow::HasScreen())
    {
        Log::Error("creating window failed: no display");
        ReportStartupFailure(
            "cannot open the game window: no display (DISPLAY is not set; -skiplauncher 1 -null 1 "
            "runs the game without the settings window and without a window)");
        status = CreationFailed;
        return Launcher::Failed;
    }
    // There are no window classes here: the window needs SDL's video.
    Log::Debug("Registering Class");
    // Has to succeed before SetUpWindow asks for the work area and creates the window.
    if (!GameWindow::StartVideo())
    {
        Log::Warning("Could not register Settings Window");
        status = RegistrationFailed;
        return Launcher::Failed;
    }

    // Comes before SetUpWindow, which reads the window title from the texts handed over here.
    pages.Open(textTable, application, benchmarkLauncher);
    if (!SetUpWindow(fileIO))
    {
        status = CreationFailed;
        return Launcher::Failed;
    }
    pages.ShowFirstPage();
    RunLoop();
    widgets.Destroy();
    return pages.GetResult();
}

// Fails only when the window cannot be created. Without a known work area x and y stay
// AnyPosition, and a picture that cannot be loaded leaves the window without one.
bool SettingsWindow::SetUpWindow(FileIO* fileIO)
{
    Log::Info("config dialog: building display mode list");
    int x = WidgetWindow::AnyPosition;
    int y = WidgetWindow::AnyPosition;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (GameWindow::GetWorkArea(left, top, right, bottom))
    {
        // An area of 3840 by 1080 counts as two screens, since 2160 is less than 3840, and width
        // becomes 1920. At 1920 by 1080 it stays whole.
        int width = right - left;
        const int height = bottom - top;
        // A desktop over two screens: the left one.
        if (height * 2 < width)
            width /= 2;
        x = (width - Width) / 2;
        y = (height - Height) / 2;
    }

    Log::Info("config dialog: Creating window");
    const std::string title = Drawable(pages.GetText(String("startup_title")));
    if (!widgets.Create(title.c_str(), x, y, Width, Height))
    {
        Log::Warning("%s", WidgetWindow::LastError().c_str());
        Log::Warning("No main window created");
        return false;
    }

    std::unique_ptr<Picture> picture(LoadPicture(pictureName.GetText(), fileIO, 3));
    if (picture)
    {
        // A picture 250 wide starts at x = 20; one wider than 290 gets a negative offset and so
        // sticks out on both sides.
        int clientWidth = 0;
        int clientHeight = 0;
        widgets.GetClientSize(clientWidth, clientHeight);
        // Centred in the part left of the controls.
        widgets.SetPicture(picture->GetData(), picture->GetWidth(), picture->GetHeight(),
                           (290 - picture->GetWidth()) / 2, (clientHeight - picture->GetHeight()) / 2);
    }
    return true;
}

// Replaces the whole widget list, one widget per control in the same order. Keep that order:
// Dispatch passes the indices in the input straight to the pages.
void SettingsWindow::ShowControls()
{
    const std::vector<SettingsControl>& controls = pages.GetControls();
    std::vector<Widget> shown;
    for (std::size_t i = 0; i < controls.size(); ++i)
        shown.push_back(ToWidget(controls[i], pages, pages.GetFocus() == static_cast<int>(i)));
    widgets.ReplaceWidgets(shown);
    widgets.SetPictureVisible(pages.GetPage() != SettingsPages::AllOptions);
    widgets.Paint();
    // Marks this state as drawn; without it RunLoop would redraw on each pass.
    shownVersion = pages.GetVersion();
}

void SettingsWindow::Dispatch(const WidgetInput& input)
{
    // The focus moves before the input is handled, because a command may show another page and the
    // index belongs to the old one. A slider press leaves the focus to OnSliderPress.
    if (input.focus >= 0 && input.type != WidgetInput::SliderPress)
        pages.SetFocus(input.focus);
    switch (input.type)
    {
        case WidgetInput::Command:
            pages.OnCommand(input.id);
            break;
        case WidgetInput::Select:
            pages.OnSelect(input.control, input.value);
            break;
        case WidgetInput::SliderPress:
            pages.OnSliderPress(input.value);
            break;
        case WidgetInput::SliderDrag:
            pages.OnSliderDrag(input.value);
            break;
        case WidgetInput::SliderRelease:
            pages.OnSliderRelease(input.value);
            break;
        case WidgetInput::Close:
            pages.OnClose();
            break;
        case WidgetInput::Key:
            // Tab with shift held becomes BackTab; keys not listed here are ignored.
            switch (input.value)
            {
                case WidgetInput::TabKey:
                    pages.OnKey(input.shift ? SettingsPages::BackTab : SettingsPages::Tab);
                    break;
                case WidgetInput::ReturnKey:
                    pages.OnKey(SettingsPages::Return);
                    break;
                case WidgetInput::EscapeKey:
                    pages.OnKey(SettingsPages::Escape);
                    break;
                case WidgetInput::SpaceKey:
                    pages.OnKey(SettingsPages::Space);
                    break;
                case WidgetInput::UpKey:
                    pages.OnKey(SettingsPages::Up);
                    break;
                case WidgetInput::DownKey:
                    pages.OnKey(SettingsPages::Down);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// Each pass handles at most one input, then a due tick, then a termination request, and redraws
// last. A changed page is therefore drawn before the next input is read, which keeps the indices
// valid.
void SettingsWindow::RunLoop()
{
    using Clock = std::chrono::steady_clock;
    bool timerArmed = false;
    Clock::time_point nextTick;
    ShowControls();
    while (!pages.IsClosed())
    {
        // Timer 200: a tick each second while the test runs.
        if (pages.IsTimerRunning() && !timerArmed)
        {
            // The first tick is due a full period after the loop notices the running timer.
            timerArmed = true;
            nextTick = Clock::now() + std::chrono::milliseconds(SettingsPages::TimerPeriod);
        }
        else if (!pages.IsTimerRunning())
        {
            // Disarming lets a later test start with a full period again instead of an old due
            // time.
            timerArmed = false;
        }
        // Without a timer the wait still ends after 250 ms, so that a termination request is
        // noticed when no input comes.
        int wait = 250;
        if (timerArmed)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
            // Rounded down, 0.4 ms left would be 0, and an overdue tick gives a negative number;
            // both become 1.
            wait = static_cast<int>(left < 1 ? 1 : left);
        }
        WidgetInput input;
        if (widgets.WaitInput(wait, input))
            Dispatch(input);
        // Asks the pages again, since the input just dispatched may have stopped the timer.
        if (timerArmed && pages.IsTimerRunning() && Clock::now() >= nextTick)
        {
            // Counts on from the due time, not from now: a tick handled at 1030 ms leaves the next
            // one due at 2000, not 2030, so delays do not add up.
            nextTick += std::chrono::milliseconds(SettingsPages::TimerPeriod);
            pages.OnTimer();
        }
        // SIGTERM or SIGINT ends the window as its close box does.
        if (IsTerminationRequested() && !pages.IsClosed())
            pages.OnClose();
        if (pages.GetVersion() != shownVersion && !pages.IsClosed())
            ShowControls();
    }
}

} // namespace Fm3
