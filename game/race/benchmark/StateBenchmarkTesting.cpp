/*
 * Times one benchmark run and reports its frame rate to the benchmark mode. Enter resets the
 * timing and opens the progress HUD; Update skips the warm-up, adds up the frame times and reports
 * once the limit is passed; Leave closes the HUD. The run count outlives these resets, so the
 * gauge moves on by one with every entry.
 */
#include "game/race/benchmark/StateBenchmarkTesting.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/runtime/system/System.h"
#include "game/race/benchmark/BenchmarkMode.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateBenchmarkTesting, "StateBenchmarkTesting", Fm3::ModeState)

namespace BenchmarkTestingParts
{

Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

} // namespace BenchmarkTestingParts

StateBenchmarkTesting::StateBenchmarkTesting() : measuredTime(0.0), frameCount(0), runCount(0), mpHud(nullptr)
{
}

BenchmarkMode* StateBenchmarkTesting::GetBenchmarkMode() const
{
    return dynamic_cast<BenchmarkMode*>(GetMode());
}

void StateBenchmarkTesting::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    ++runCount;
    measuredTime = 0.0;
    // From -5 the first five updates bring the count to 0 and are left out; the sixth makes it 1
    // and is the first one timed.
    frameCount = -WarmUpFrames;
    mpHud = nullptr;
    Fm3::GuiSystem* gui = BenchmarkTestingParts::Gui();
    if (!gui)
        return;
    gui->SetAlias(String("benchmark_performance"), String("startup_performance"));
    gui->SetAlias(String("benchmark_quality"), String("startup_quality"));
    mpHud = gui->CreateHud(String("benchmark"), 0, 1, 0, 0.02f);
    auto* container = dynamic_cast<Fm3::GuiContainer*>(mpHud);
    auto* progress =
        container ? dynamic_cast<Fm3::GuiGauge*>(container->FindElementByName(String("progress"))) : nullptr;
    if (progress)
    {
        progress->SetValue(static_cast<float>(runCount));
        progress->SetVisible(true);
    }
}

void StateBenchmarkTesting::Leave(Fm3::ModeState* next)
{
    Fm3::GuiSystem* gui = BenchmarkTestingParts::Gui();
    // A null dialog would close the top-most one, so a HUD that was never made is skipped.
    if (gui && mpHud)
        gui->CloseDialog(mpHud, -1);
    mpHud = nullptr;
    ModeState::Leave(next);
}

void StateBenchmarkTesting::Update(double frameTime)
{
    ModeState::Update(frameTime);
    ++frameCount;
    if (frameCount <= 0)
        return;
    BenchmarkMode* mode = GetBenchmarkMode();
    if (!mode)
        return;
    if (mode->paused)
        mode->ResumeRace();
    measuredTime += frameTime;
    if (measuredTime <= MeasuringTime)
        return;
    mode->PauseRace();
    // With 30 ms frames the limit is passed at frame 67, since 66 x 0.03 is only 1.98; 67 / 2.01
    // gives about 33.3.
    const double fps = frameCount / measuredTime;
    Fm3::Log::Info("StateBenchmarkTesting: %f fps", fps);
    mode->OnMeasured(fps);
}
