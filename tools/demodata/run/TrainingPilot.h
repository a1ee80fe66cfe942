#pragma once

#include "tools/demodata/run/PilotKeys.h"
#include "tools/demodata/track/TrackConfig.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

namespace DemoData
{

// The input of the demo's training run, decided before every step from the
// race time and the skier's place and speed: a push at the start, a swing
// into the boards beside the slope that makes the skier fall (the training
// run puts it back on the track 5 s later), then turns both ways about the
// track's middle, through the gates, at a steady speed held with the brake,
// with tucks and jumps on the way, down to the finish in about two minutes.
// Only changes are passed to the skier, so its record holds few events.
class TrainingPilot
{
public:
    // Without the swing the run has no fall: a qualifying run, which a fall
    // ends, reaches the finish too.
    explicit TrainingPilot(bool swing = true) : swing(swing) {}

    // time: race time of the step about to be taken, in seconds.
    void Steer(double time, Fm3::Skier& skier);

    // The slope the run is made for: 1200 m long, gentler than the demo's,
    // so that the run takes about two minutes, and its track entry with
    // the checkpoints spread over it.
    static TrackLayout Layout();
    static TrackConfig Track();

    // The swing into the boards begins at this race time.
    static constexpr double SwingTime = 5.0;

private:
    bool swing;
    PilotKeys keys;
};

} // namespace DemoData
