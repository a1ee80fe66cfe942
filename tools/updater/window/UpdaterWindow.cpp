#include "tools/updater/window/UpdaterWindow.h"

#include "compat/os/TerminationSignals.h"
#include "compat/sdl/GameWindow.h"
#include "compat/sdl/WindowServices.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/Picture.h"
#include "tools/updater/engine/UpdateWorker.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterShell.h"
#include "tools/updater/shell/UpdaterState.h"
#include "tools/updater/window/UpdaterFailureTexts.h"
#include "tools/updater/window/UpdaterProgress.h"
#include "tools/updater/window/UpdaterTexts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace Fm3
{

namespace
{

std::string Narrow(const String& text)
{
    return std::string(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
}

std::string Utf8Of(const std::u16string& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    return utf8;
}

} // namespace

UpdaterWindow::~UpdaterWindow()
{
    Destroy();
}

bool UpdaterWindow::Create(bool show)
{
    Destroy();
    closed = false;
    previousState = 1;
    lastShownSecond = 0;
    exitCode = 2;
    status = UpdaterText(TextCheckingVersion);
    info.clear();
    buttonText = UpdaterText(TextSkip);
    shown = show && GameWindow::HasScreen() && GameWindow::StartVideo() && WindowServices::HasDisplay();

    top = 0;
    std::unique_ptr<Picture> banner;
    if (shown)
    {
        Pointer<FileIO> files(new FileIO);
        files->AddSearchPath(String(""), false);
        banner.reset(LoadPicture(BannerFile, files, 3));
    }
    const int height = banner ? HeightWithBanner : Height;
    if (shown)
    {
        int x = WidgetWindow::AnyPosition;
        int y = WidgetWindow::AnyPosition;
        int left = 0;
        int areaTop = 0;
        int right = 0;
        int areaBottom = 0;
        if (GameWindow::GetWorkArea(left, areaTop, right, areaBottom))
        {
            int areaWidth = right - left;
            const int areaHeight = areaBottom - areaTop;
            // A desktop over two screens: the left one.
            if (2 * areaHeight < areaWidth)
                areaWidth /= 2;
            x = (areaWidth - Width) / 2;
            y = (areaHeight - Height) / 2;
        }
        if (!widgets.Create(Title, x, y, Width, height))
        {
            const std::string className =
                "HalvorineUpdater-" + Narrow(Updater().game) + "-" + Narrow(Updater().edition);
            UpdaterLog(("CreateWindow failed! " + className + ": " + WidgetWindow::LastError()).c_str());
            shown = false;
            return false;
        }
        if (banner)
            ShowBanner(*banner);
    }
    bottom = height;
    if (height == HeightWithBanner)
    {
        top = 70;
        bottom = height - 70;
    }
    created = true;
    timerRunning = true;
    ShowWidgets();
    return true;
}

void UpdaterWindow::ShowBanner(const Picture& banner)
{
    // Its top-left part of the banner's place, never over the controls.
    const int width = std::min(banner.GetWidth(), BannerWidth);
    const int height = std::min(banner.GetHeight(), BannerHeight);
    const std::size_t sourceRow = static_cast<std::size_t>(banner.GetWidth()) * 3;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + row * static_cast<std::size_t>(y),
                    banner.GetData() + sourceRow * static_cast<std::size_t>(y), row);
    widgets.SetPicture(pixels.data(), width, height, 10, 10);
}

void UpdaterWindow::Destroy()
{
    widgets.Destroy();
    created = false;
    shown = false;
    timerRunning = false;
}

int UpdaterWindow::Run()
{
    using Clock = std::chrono::steady_clock;
    // The first tick at once.
    Clock::time_point nextTick = Clock::now();
    while (created && !closed)
    {
        if (IsTerminationRequested())
        {
            Terminate();
            break;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        if (shown)
        {
            WidgetInput input;
            if (widgets.WaitInput(static_cast<int>(wait > 0 ? wait : 1), input))
            {
                if (input.type == WidgetInput::Command && input.id == ButtonId)
                    OnButton();
                else if (input.type == WidgetInput::Close)
                    Close();
            }
        }
        else if (wait > 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        if (!closed && timerRunning && Clock::now() >= nextTick)
        {
            const UpdateWorker* worker = Updater().worker;
            const int before = worker ? Updater().worker->GetState() : -1;
            OnTimer();
            // A step that moved the worker on is followed by the next at
            // once: only a transfer in flight is waited for, a timer period
            // between its looks.
            const bool moved = worker && Updater().worker == worker && Updater().worker->GetState() != before;
            nextTick = Clock::now() + std::chrono::milliseconds(moved ? 0 : timerMilliseconds);
        }
    }
    return exitCode;
}

void UpdaterWindow::ShowWidgets()
{
    if (!shown)
        return;
    const int right = Width;
    std::vector<Widget> list(4);
    Widget& statusText = list[0];
    statusText.text = status;
    statusText.x = 10;
    statusText.y = top + 10;
    statusText.width = right - 20;
    statusText.height = bottom / 2 - 30;

    Widget& bar = list[1];
    bar.kind = Widget::ProgressBar;
    bar.x = 10;
    bar.y = bottom / 2 + top - 20;
    bar.width = right - 20;
    bar.height = 30;
    // The done part of the worker's bytes.
    if (UpdateWorker* worker = Updater().worker)
        UpdaterProgress::BarFigures(worker->GetDoneBytes(), worker->GetTotalBytes(), bar.position,
                                    bar.maximum);

    Widget& infoText = list[2];
    infoText.text = info;
    infoText.x = 10;
    infoText.y = top + bottom - 40;
    infoText.width = (right - 10) / 2 - 10;
    infoText.height = 30;

    Widget& button = list[3];
    button.kind = Widget::Button;
    button.id = ButtonId;
    button.text = buttonText;
    button.x = (right + 10) / 2;
    button.y = top + bottom - 40;
    button.width = (right - 10) / 2 - 10;
    button.height = 30;

    widgets.ReplaceWidgets(list);
    widgets.Paint();
}

void UpdaterWindow::OnButton()
{
    timerRunning = false;
    SetGameToStart();
    Close();
}

void UpdaterWindow::Terminate()
{
    // The transfer in flight ends with the worker (UpdaterCleanup); an
    // installation step never runs halfway, as the timer runs on this
    // thread. Nothing is started.
    UpdaterLog("terminated");
    Updater().programToStart = String();
    exitCode = TerminatedExitCode;
    Close();
}

void UpdaterWindow::Close()
{
    closed = true;
    timerRunning = false;
    ShowWidgets();
}

void UpdaterWindow::ShowError(const std::u16string& errorText)
{
    const std::u16string wide = UpdaterTextW(TextError) + u"\n" + errorText;
    const std::string text = Utf8Of(wide);
    if (Updater().interactive && shown &&
        WindowServices::ShowWarning(widgets.GetWindow(), Title, text.c_str()))
        return;
    UpdaterLogW(wide);
    std::fprintf(stderr, "%s\n", text.c_str());
}

void UpdaterWindow::ShowFailure(UpdateWorker& worker)
{
    const std::u16string technical = worker.GetErrorText();
    const std::u16string player =
        Updater().interactive ? UpdaterFailureTexts::TextW(worker.GetFailure()) : std::u16string();
    if (player.empty())
    {
        if (!technical.empty())
            ShowError(technical);
        return;
    }
    // The player reads his words; the technical line stays in the log.
    if (!technical.empty())
        UpdaterLogW(technical);
    ShowError(player);
}

void UpdaterWindow::SetVersionHashParameter(const std::string& versionHash)
{
    if (Watchdog* watchdog = Updater().watchdog)
        watchdog->SetParameter(String("versionhash"), String(versionHash.c_str()));
}

void UpdaterWindow::OnTimer()
{
    if (busy || closed)
        return;
    UpdaterState& run = Updater();
    UpdateWorker* worker = run.worker;
    if (!worker)
    {
        Close();
        return;
    }
    busy = true;
    const bool interactive = run.interactive;
    if (worker->Step())
    {
        timerRunning = false;
        ShowFailure(*worker);
        if (interactive)
            SetGameToStart();
        else
            exitCode = worker->GetState() == 1 ? 3 : 2;
        buttonText = UpdaterText(TextPlay);
        Close();
        busy = false;
        return;
    }

    const int state = worker->GetState();
    const bool entered = state != previousState;
    if (entered)
        UpdaterLog(("state " + std::to_string(state)).c_str());
    switch (state)
    {
        case 1:
            exitCode = 3;
            if (interactive)
                SetGameToStart();
            Close();
            break;
        case 2:
        case 6:
            if (interactive)
                ShowProgress(state);
            else if (state == 6)
            {
                exitCode = 2;
                Close();
            }
            break;
        case 3:
            if (!interactive)
            {
                if (worker->GetPacketCount() > 0)
                {
                    exitCode = 1;
                }
                else
                {
                    const std::string versionHash = Narrow(worker->GetVersionHash());
                    std::printf("%s\n", versionHash.c_str());
                    std::fflush(stdout);
                    SetVersionHashParameter(versionHash);
                    exitCode = 0;
                }
                Close();
            }
            break;
        case 4:
            if (entered)
                status = UpdaterText(TextNewUpdater);
            if (interactive)
            {
                ShowProgress(state);
            }
            else
            {
                exitCode = 5;
                Close();
            }
            break;
        case 5:
            exitCode = 2;
            RestartUpdater(worker->GetCurrentFile());
            Close();
            break;
        case 8:
            exitCode = 2;
            if (entered)
            {
                const std::string versionHash = Narrow(worker->GetVersionHash());
                std::printf("set versionhash %s\n", versionHash.c_str());
                std::fflush(stdout);
                SetVersionHashParameter(versionHash);
            }
            if (interactive)
                SetGameToStart();
            Close();
            break;
        case 9:
            exitCode = 2;
            if (entered)
                ShowFailure(*worker);
            if (interactive)
                SetGameToStart();
            Close();
            break;
        default:
            if (!interactive)
            {
                exitCode = 2;
                Close();
            }
            break;
    }
    previousState = state;
    if (!closed)
        ShowWidgets();
    busy = false;
}

void UpdaterWindow::ShowProgress(int state)
{
    UpdateWorker& worker = *Updater().worker;
    if (previousState != 2 && previousState != 4 && previousState != 6 && !worker.HasNoPackets())
        status = UpdaterProgress::PacketStatus(
            UpdaterText(TextPackets), worker.GetPacketCount(), worker.GetTotalBytes(),
            worker.CurrentPacketIndex(), Narrow(worker.GetCurrentFile()), worker.GetPackets().front().size);
    if (state == 2)
        status = UpdaterProgress::CheckingStatus(UpdaterText(TextCheckingVersion), worker.GetChainNumber());
    const int second = worker.GetElapsedMs() / 1000;
    if (second != lastShownSecond)
    {
        lastShownSecond = second;
        const std::int64_t done = worker.GetDoneBytes();
        const std::int64_t total = worker.GetTotalBytes();
        info = UpdaterProgress::Info(UpdaterText(TextRemain), second, done, total);
    }
}

} // namespace Fm3
