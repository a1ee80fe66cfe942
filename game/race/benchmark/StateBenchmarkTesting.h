#pragma once

#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{
class GuiElement;
}
class BenchmarkMode;

// One measurement of the benchmark: five warm-up frames, then the frames
// until more than two seconds have passed; their rate decides the level.
// The HUD element "benchmark" shows the number of runs so far.
class StateBenchmarkTesting : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    StateBenchmarkTesting();

    // A new run: the counts start again and the HUD opens.
    void Enter(Fm3::ModeState* previous) override;
    // The HUD closes.
    void Leave(Fm3::ModeState* next) override;
    // Counts the frame; once more than MeasuringTime has passed the race
    // pauses and the mode hears the frame rate.
    void Update(double frameTime) override;

    BenchmarkMode* GetBenchmarkMode() const;

    static constexpr int WarmUpFrames = 5;
    static constexpr double MeasuringTime = 2.0;

    double measuredTime;
    int frameCount;
    int runCount;
    Fm3::GuiElement* mpHud;
};
