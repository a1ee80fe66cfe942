#include "game/race/tv/TvMode.h"

#include "game/race/states/StateRaceLoading.h"
#include "game/race/tv/StateRaceTvGetGhost.h"
#include "game/race/tv/StateRaceTvMenu.h"
#include "game/race/tv/StateRaceTvReplay.h"

#include "engine/runtime/mode/ModeStack.h"

#include <cstdio>

TvMode::TvMode(int tournament)
    : jobs(1, 1), recordingImages(0), imagesPerSecond(0), framesPerImage(0), frameCounter(0),
      tournamentId(tournament)
{
    RegisterState(new StateRaceTvReplay);
    RegisterState(new StateRaceTvMenu);
}

TvMode::~TvMode()
{
    // The job states go before the stack that knows them.
    jobs.RemoveAll();
}

void TvMode::Update(double frameTime)
{
    double step = frameTime;
    if (!IsTopState(&StateRaceLoading::ClassType()))
    {
        step = 0.0;
        if (recordingImages && framesPerImage > 0 && imagesPerSecond > 0)
            step = 1.0 / (static_cast<double>(framesPerImage) * imagesPerSecond);
    }
    RaceMode::Update(step);
}

void TvMode::Draw()
{
    RaceMode::Draw();
    if (IsTopState(&StateRaceLoading::ClassType()) || !recordingImages || framesPerImage <= 0)
        return;
    imageWriter.AddFrame();
    if ((frameCounter + 1) % framesPerImage == 0)
    {
        imageWriter.Save(ImageName(imagePrefix, frameCounter / framesPerImage));
        imageWriter.Reset();
    }
    ++frameCounter;
}

void TvMode::OnEvent(Fm3::Event* event)
{
    Mode::OnEvent(event);
}

void TvMode::EnterFirstState()
{
    FreeAdBanners();
    SetState(&StateRaceTvMenu::ClassType());
}

void TvMode::NextJob()
{
    if (jobs.GetQuantity() == 0)
    {
        SetState(&StateRaceTvMenu::ClassType());
        return;
    }
    const Fm3::Pointer<StateRaceTvGetGhost> job = jobs[0];
    jobs.Remove(0);
    job->SetStack(mpStack);
    mpStack->ReplaceTopState(job.Get());
}

void TvMode::AddJob(StateRaceTvGetGhost* job)
{
    if (job)
        jobs.Append(Fm3::Pointer<StateRaceTvGetGhost>(job));
}

void TvMode::BeginRecording(const Fm3::String& prefix, int perSecond, int perImage)
{
    imagePrefix = prefix;
    imagesPerSecond = perSecond;
    framesPerImage = perImage;
    frameCounter = 0;
    recordingImages = 1;
    imageWriter.Begin();
}

Fm3::String TvMode::ImageName(const Fm3::String& prefix, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04i", number);
    return prefix + Fm3::String(digits);
}
