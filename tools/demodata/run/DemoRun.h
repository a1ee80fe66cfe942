#pragma once

#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/run/DemoRaceMode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PlayerData;
class RaceData;

namespace Fm3
{
class Event;
}

namespace Fm3
{
class Skier;
}

namespace DemoData
{

// One input event of a script: at race time `time` the event type gets the
// value (types as the skier's input: 0 steer left .. 5 carve).
struct ScriptedInput
{
    double time;
    int type;
    std::uint8_t value;
};

// What a run reports of a frame.
struct RunSample
{
    double time;
    int speed;
    double trackDistance;
    float up; // row 1, column 1 of the main body's rotation
};

// A headless race of one skier over a loaded data set: the race mode over
// the track scene, the avatar settings over the skier scene, one skier of a
// new run, and a frame loop that advances the race clock by a fixed frame
// time, steps the skier up to it, feeds the script's input live and updates
// it once per frame.
class DemoRun
{
public:
    // raceType: 0 training (a fall is reset), 1 qualifying, 2 tournament (a
    // fall or a missed gate ends the run), 3 cash.
    DemoRun(const DemoDataSet& data, int weather, std::int32_t credit, int raceType = 0);
    // As above, but the skier takes the avatar settings installed already
    // (the game's) instead of those over the data set's skier scene.
    struct InstalledSettings
    {
    };
    DemoRun(const DemoDataSet& data, int weather, std::int32_t credit, InstalledSettings);
    // A re-simulation of the recorded run, in its weather.
    DemoRun(const DemoDataSet& data, RaceData* recorded);
    ~DemoRun();

    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // Frames of the start animation before the race starts.
    static constexpr int StartFrames = 10;

    // Runs `seconds` of race time in frames of frameTime after a few frames
    // before the start; sample is called after every frame of the race,
    // with the time since the start.
    void Run(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
             const std::function<void(const RunSample&)>& sample);
    // As Run, but ends after the first frame in which the run is no longer
    // running (finished, out or stopped) or after at most `seconds`; events
    // is called with every race event before it is deleted.
    void RunToEnd(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
                  const std::function<void(Fm3::Event&)>& events);

    // Called after every physics step of Run and RunToEnd (none clears it).
    void SetStepObserver(std::function<void()> observer) { stepObserver = std::move(observer); }
    // Called before every physics step, after the script's input, with the
    // step's race time in seconds; it may give the skier input of its own.
    void SetPilot(std::function<void(double)> stepPilot) { pilot = std::move(stepPilot); }

    Fm3::Skier& GetSkier() const { return *skier; }
    DemoRaceMode& GetRaceMode() const { return *raceMode; }

    // A gentle script: a push at the start, then short turns left and right
    // every few seconds.
    static std::vector<ScriptedInput> DefaultScript(double seconds);
    // The recorded demo run: a push, a tuck, turns both ways, braking and
    // jumps, over `seconds`.
    static std::vector<ScriptedInput> RecordScript(double seconds);

    // True when the replay's own state records equal the recorded ones,
    // byte for byte and in number; count gets their number.
    bool StateRecordsMatch(int& count) const;

private:
    void Loop(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
              const std::function<void(const RunSample&)>& sample, const std::function<void(Fm3::Event&)>& events,
              bool toEnd);

    void MakeRun(const DemoDataSet& data, int weather, std::int32_t credit, int raceType);

    std::unique_ptr<DemoRaceMode> raceMode;
    std::unique_ptr<DemoAvatarSettings> settings;
    Fm3::Pointer<PlayerData> player;
    std::unique_ptr<Fm3::Skier> skier;
    std::function<void()> stepObserver;
    std::function<void(double)> pilot;
};

} // namespace DemoData
