/*
 * Jump events of the followed racer leave a landing time, a landing flag and a length in the
 * state, and a per-frame step turns these into the jump element of the HUD. The frame step takes
 * the followed racer from the mode's focus, so an event is matched against the focus of the last
 * frame or reset.
 */
#include "game/race/states/StateRaceWatcher.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/core/RaceMode.h"

FM3_IMPLEMENT_TYPE(StateRaceWatcher, "StateRaceWatcher", Fm3::ModeState)

StateRaceWatcher::StateRaceWatcher() : landing(1), jumpLength(0.0), landingTime(0), mpFollowed(nullptr)
{
}

RaceMode* StateRaceWatcher::GetRaceMode() const
{
    return dynamic_cast<RaceMode*>(GetMode());
}

void StateRaceWatcher::OnEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(RaceJumpEvent::ClassType()))
    {
        const auto* jump = static_cast<const RaceJumpEvent*>(event);
        if (jump->mpSkier == mpFollowed)
        {
            const RaceMode* mode = GetRaceMode();
            // Seconds become whole race ms, the unit of LandedShowTime: 12.3456 gives 12345.
            landingTime = mode ? static_cast<int>(mode->raceClock * 1000.0) : 0;
            landing = jump->mLanded ? 1 : 0;
            jumpLength = jump->mAirDistance > 0.0 ? jump->mAirDistance : 0.0;
            return;
        }
    }
    ModeState::OnEvent(event);
}

void StateRaceWatcher::TintLine(Fm3::GuiDialog* line, const Fm3::String& id, const Fm3::ColorRGBA& colour)
{
    auto* image =
        line ? static_cast<Fm3::GuiImage*>(line->FindElement(id, Fm3::GuiImage::ClassType())) : nullptr;
    if (!image)
        return;
    const Fm3::ColorRGBA& now = image->GetColor();
    if (now.r != colour.r || now.g != colour.g || now.b != colour.b || now.a != colour.a)
        image->SetColor(colour);
}

void StateRaceWatcher::ResetJumpHud()
{
    // Only the reference goes, nothing is hidden here; the next frame then counts its element as
    // new.
    mpDialog = nullptr;
    landing = 1;
    jumpLength = 0.0;
    landingTime = 0;
    RaceMode* mode = GetRaceMode();
    mpFollowed = mode ? mode->GetFocusAvatar() : nullptr;
}

void StateRaceWatcher::UpdateJumpHud()
{
    RaceMode* mode = GetRaceMode();
    mpFollowed = mode ? mode->GetFocusAvatar() : nullptr;
    if (!mode)
        return;
    const int now = static_cast<int>(mode->raceClock * 1000.0);
    const double airLength = mpFollowed ? mpFollowed->GetAirDistance() : 0.0;
    bool shown = false;
    // In the air the racer's live distance decides, after the landing the stored length. A 12.5 m
    // jump landed at 40000 shows up to and including 43000; one of exactly 10 m does not show.
    if (!landing)
        shown = mpFollowed && airLength > MinimumJump;
    else
        shown = jumpLength > MinimumJump && now - landingTime <= LandedShowTime;

    static const Fm3::String name("PlayerJump");
    static const Fm3::String ad("ad_hud_jump");
    static const Fm3::String distance("distance");
    // Taken before SetHudElement, since mpDialog may hold the new element afterwards; the ad is
    // attached only on a frame that began without one.
    const bool made = mpDialog == nullptr;
    if (mode->SetHudElement(shown, mpDialog, name, 0, 1, 0.0f) && made)
        mode->AttachHudAd(mpDialog, ad);
    auto* element = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    if (shown && element)
    {
        // The cast cuts the fraction off, so 27.9 shows as 27 m.
        const int metres = static_cast<int>(landing ? jumpLength : airLength);
        element->SetElementNumber(distance, metres, 0, Fm3::GuiText::ClassType(), u" m");
    }
}
