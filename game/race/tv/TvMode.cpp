/*
 * Works through a queue of recording jobs and turns drawn frames into numbered, averaged pictures.
 * NextJob puts the front job on top of the state stack, or the menu once the queue is empty. While
 * recording, Update and Draw share frameCounter: Update holds the HUD texts by it, Draw adds the
 * frame, saves at the end of a group and counts on. Texts and pictures line up only when one Draw
 * follows each Update.
 */
#include "game/race/tv/TvMode.h"

#include "game/race/states/StateRaceLoading.h"
#include "game/race/tv/StateRaceTvGetGhost.h"
#include "game/race/tv/StateRaceTvMenu.h"
#include "game/race/tv/StateRaceTvReplay.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/mode/ModeStack.h"

#include <cstdio>
#include <string>
#include <vector>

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

namespace
{

// A text of a HUD element and what it showed.
struct HeldText
{
    int slot;
    Fm3::GuiDialog* element;
    const char* id;
    std::u16string shown;
};

} // namespace

void TvMode::Update(double frameTime)
{
    double step = frameTime;
    std::vector<HeldText> held;
    if (!IsTopState(&StateRaceLoading::ClassType()))
    {
        step = 0.0;
        // With 25 pictures a second and 4 frames each, a frame moves the race by 1 / (4 * 25) =
        // 0.01 s, however long it took to draw.
        if (recordingImages && framesPerImage > 0 && imagesPerSecond > 0)
            step = 1.0 / (static_cast<double>(framesPerImage) * imagesPerSecond);
        // Within a picture's frames (not before its first one).
        if (recordingImages && framesPerImage > 0 && frameCounter % framesPerImage != 0)
        {
            // The texts are read before the race update overwrites them and put back after it.
            for (int slot = 0; slot < HudSlotCount; ++slot)
            {
                auto* dialog = dynamic_cast<Fm3::GuiDialog*>(GetHudElement(slot));
                if (!dialog)
                    continue;
                for (const char* id : {"time", "kmh"})
                {
                    Fm3::GuiElement* found = dialog->FindElement(Fm3::String(id), Fm3::GuiText::ClassType());
                    if (found)
                        held.push_back(HeldText{slot, dialog, id, static_cast<Fm3::GuiText*>(found)->GetText()});
                }
            }
        }
    }
    RaceMode::Update(step);
    // Only into the elements the update left in their slots.
    for (const HeldText& text : held)
    {
        // The held pointer is only compared until it matches, since the update may have replaced
        // the element.
        if (GetHudElement(text.slot) == text.element)
            text.element->SetElementText(Fm3::String(text.id), text.shown, Fm3::GuiText::ClassType());
    }
}

void TvMode::Draw()
{
    RaceMode::Draw();
    if (IsTopState(&StateRaceLoading::ClassType()) || !recordingImages || framesPerImage <= 0)
        return;
    imageWriter.AddFrame();
    // With 4 frames per picture, counters 0 to 3 fill picture 0, which is saved at 3; counter 4
    // starts picture 1.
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
    // This pointer keeps the job alive once the queue has dropped it.
    const Fm3::Pointer<StateRaceTvGetGhost> job = jobs[0];
    jobs.Remove(0);
    // Jobs are not registered as the replay and the menu are, so the stack is set by hand.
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
    // Four digits are a minimum: 7 gives "0007", 12345 keeps all five.
    std::snprintf(digits, sizeof digits, "%04i", number);
    return prefix + Fm3::String(digits);
}
