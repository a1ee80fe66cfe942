#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/platform/picture/AveragedScreenshot.h"
#include "game/race/core/RaceMode.h"

#include <cstdint>

class StateRaceTvGetGhost;

// The operator's TV mode: it fetches the best-ranked run of a track (or of
// a tournament) and replays it at a fixed step per drawn frame, averaging
// every group of frames into one numbered JPEG still, so that the pictures
// make a sequence of race time at a steady rate for broadcast video. A
// small menu starts a batch of jobs; each job is a state of its own that
// fetches its run, after which the replay runs and the next job follows.
class TvMode : public RaceMode
{
public:
    // Registers the replay and the menu; tournament -1 for none.
    explicit TvMode(int tournament);
    ~TvMode() override;

    // While the loading state is on top, the real frame time; otherwise one
    // picture's share of a second per frame while recording (1/400 s with
    // the job's values) and nothing while not (the scene stands still).
    // The HUD's changing texts (the clocks, the speed) keep, through the
    // frames of one picture, what they showed in its first frame: the
    // averaged picture shows one time, not the digits it ran through.
    void Update(double frameTime) override;
    // The race scene; then, unless loading, one frame captured while
    // recording: every framesPerImage-th frame saves the averaged picture.
    void Draw() override;
    void OnEvent(Fm3::Event* event) override;
    // The menu-back banners close; the menu opens.
    void EnterFirstState() override;

    // The first job of the list becomes the top state; without one the
    // menu does.
    void NextJob();
    // Appends a job; it runs when its turn comes.
    void AddJob(StateRaceTvGetGhost* job);
    int GetJobCount() const { return jobs.GetQuantity(); }

    // The job's picture settings become the mode's; the frame counter 0,
    // recording on and the picture writer takes the window's size.
    void BeginRecording(const Fm3::String& prefix, int perSecond, int perImage);

    Fm3::AveragedScreenshot& GetImageWriter() { return imageWriter; }

    // The name of the picture of a number: prefix and the number in four
    // digits (the writer appends ".jpg").
    static Fm3::String ImageName(const Fm3::String& prefix, int number);

    Fm3::Array<Fm3::Pointer<StateRaceTvGetGhost>> jobs;
    std::uint8_t recordingImages;
    Fm3::AveragedScreenshot imageWriter;
    Fm3::String imagePrefix;
    int imagesPerSecond;
    int framesPerImage;
    int frameCounter;
    int tournamentId;
};
