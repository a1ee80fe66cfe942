/*
 * Lets the player pick a track and a weather, then starts a training or qualifying race with them.
 * The choice lives in the active profile, not in the state: each button press writes it there and
 * "race" reads it back, so the selected buttons must agree with the profile. Tracks are handled as
 * button indices and turned into track ids only when a race starts. Beside this a skier preview is
 * built on entry, advanced by each update and released before the page closes.
 */
#include "game/app/menu/StateMenuTrackSelection.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiModel.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/TrackChoice.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuTrackSelection, "StateMenuTrackSelection", StateMenuMode)

namespace TrackSelectionParts
{

constexpr int PlaceCentre = 1;
constexpr float BannerMargin = 0.02f;

// A style outside 0 .. count - 1 becomes the last one.
int ClampStyle(int style, int count)
{
    // With 5 styles, 3 stays 3 while 7 and -1 both become 4. With no styles the result is 0.
    if (style >= 0 && style < count)
        return style;
    return count > 0 ? count - 1 : 0;
}

} // namespace TrackSelectionParts

void StateMenuTrackSelection::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    Fm3::GuiSystem* gui = GetGui();
    Game* game = GetGame();
    Profile* profile = GetActiveProfile();
    if (!gui)
        return;
    gui->SetAlias(String("trackselection_player"), String("optionssound_avatar"));
    Fm3::GuiDialog* page = OpenPage("trackselection");
    // Created before the page is checked, so the banner exists even when the page could not be
    // opened; Leave closes it in either case.
    mpBanner = gui->CreateHud(String("ad_trackselection"), 0, TrackSelectionParts::PlaceCentre,
                              TrackSelectionParts::PlaceCentre, TrackSelectionParts::BannerMargin);
    if (!page)
        return;

    TrackChoice tracks(game);
    int track = ProfileConfig::GetSelectedTrack(profile);
    // The buttons of tracks that are not installed, and those beyond the
    // edition's list, are greyed out.
    for (int i = tracks.GetCount(); i < TrackChoice::TrackButtons; ++i)
        page->DisableButton(TrackChoice::ButtonName(i), true);
    for (int i = 0; i < tracks.GetCount(); ++i)
    {
        if (tracks.IsAvailable(i))
            continue;
        page->DisableButton(TrackChoice::ButtonName(i), true);
        // Marks the stored track as unusable, so that the fallback below replaces it.
        if (track == i)
            track = -1;
    }
    const int first = tracks.FirstAvailable();
    // If track 4 is stored but not installed and track 1 is the first one available, 1 is selected
    // and written to the profile. With no track available the profile keeps its value and "race"
    // is greyed out.
    if ((track < 0 || track >= tracks.GetCount()) && first >= 0)
    {
        track = first;
        ProfileConfig::SetSelectedTrack(profile, track);
    }
    // Nothing is selected when no track can be chosen.
    if (tracks.IsAvailable(track))
        page->SelectButton(TrackChoice::ButtonName(track), true);
    // A stored weather id that matches no button selects "weather0".
    page->SelectButton(TrackChoice::WeatherButtonName(ProfileConfig::GetSelectedWeather(profile)), true);
    if (!tracks.IsAvailable(track))
        page->DisableButton(String("race"), true);
    else
        page->FocusButton(String("race"));

    // The look is a copy of the profile's values at entry. Without a game the style counts are 0,
    // so both styles become 0.
    look.gender = ProfileConfig::GetGender(profile);
    look.suitStyle = TrackSelectionParts::ClampStyle(ProfileConfig::GetSuitStyle(profile),
                                                     game ? game->GetSuitStyleCount() : 0);
    look.skiStyle = TrackSelectionParts::ClampStyle(ProfileConfig::GetSkiStyle(profile),
                                                    game ? game->GetSkiStyleCount() : 0);
    look.suitHue = ProfileConfig::GetSuitHue(profile);
    look.detailHue = ProfileConfig::GetDetailHue(profile);
    look.ski[0] = ProfileConfig::GetSkiGrip(profile);
    look.ski[1] = ProfileConfig::GetSkiCarve(profile);
    look.ski[2] = ProfileConfig::GetSkiSpeed(profile);
    // The cast gives null when the page has no such model element. No skier is built then, and
    // Update leaves the preview alone.
    preview.SetModel(
        dynamic_cast<Fm3::GuiModel*>(page->FindElement(String("skier"), Fm3::GuiModel::ClassType())));
    if (preview.GetModel())
        preview.SetPending(MenuSkierPreview::Build(game, look, false, false));

    for (const char* id : {"weather0", "weather1", "weather2", "turn_left", "turn_right"})
        page->SetElementText(String(id), std::u16string(), Fm3::GuiText::ClassType());
    // The skier stands still until a turn button is held.
    preview.SetTurnDirection(0);
}

void StateMenuTrackSelection::Update(double frameTime)
{
    StateMenuMode::Update(frameTime);
    if (!preview.GetModel())
        return;
    // The skier built in Enter stays pending until the preview can show it; its animation starts
    // only in the frame in which that succeeds.
    if (preview.GetPending() && preview.ShowPendingWhenIdle(false))
        preview.PlayAnimation();
    preview.Turn(frameTime);
    preview.UpdateModel();
}

void StateMenuTrackSelection::Leave(Fm3::ModeState*)
{
    // The preview works on a model element of the page, so it is released before the page is
    // closed at the end.
    preview.Cull();
    preview.StopAnimation();
    preview.Release();
    Fm3::GuiElement* banner = mpBanner;
    // Cleared before closing, so the member never points to a closed banner.
    mpBanner = nullptr;
    CloseBox(banner);
    CloseBox(mpBox);
    CloseBox(mpDialog);
}

bool StateMenuTrackSelection::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    MenuMode* menu = GetMenuMode();
    Game* game = GetGame();
    Profile* profile = GetActiveProfile();
    // Null when the state's dialog is missing or is no GuiDialog, so it is checked before use.
    auto* page = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    if (name == String("back"))
    {
        AppConfig* config = game ? game->GetGameConfig() : nullptr;
        int onlineModes = -1;
        // Only a configured value of 0 leads back to the main menu. A missing game, config or
        // setting goes to the play menu like any other value.
        if (config && config->GetOnlineModes(onlineModes) && onlineModes == 0)
            GoTo(StateMenuMain::ClassType());
        else
        {
            if (menu)
                menu->optionsFlag = false;
            GoTo(StateMenuPlay::ClassType());
        }
        return true;
    }
    if (name == String("race"))
    {
        if (menu)
            menu->CloseTopBanners();
        TrackChoice tracks(game);
        // Without a menu the type is -1, which matches neither race below: the command counts as
        // handled, but no race starts.
        const int raceType = menu ? menu->raceType : -1;
        if (!game || tracks.GetCount() == 0)
            return true;
        // The profile holds a button index, while the race needs the track's id.
        const int trackId = tracks.IdAt(ProfileConfig::GetSelectedTrack(profile));
        const int weather = ProfileConfig::GetSelectedWeather(profile);
        if (raceType == MenuMode::RaceTraining)
            game->StartTrainingRace(trackId, weather);
        else if (raceType == MenuMode::RaceQualifying)
            game->StartQualifyingRace(trackId, weather);
        return true;
    }
    const int track = TrackChoice::ButtonIndex(name);
    if (track >= 0)
    {
        TrackChoice tracks(game);
        if (tracks.IsAvailable(track))
            ProfileConfig::SetSelectedTrack(profile, track);
        else
        {
            // The refused track is not stored, so the selection goes back to the one in the
            // profile.
            if (page)
                page->SelectButton(TrackChoice::ButtonName(ProfileConfig::GetSelectedTrack(profile)), true);
            // An earlier message is closed first, so that mpBox does not lose track of a box that
            // is still open.
            CloseBox(mpBox);
            if (Fm3::GuiSystem* gui = GetGui())
                gui->SetAlias(String("messagebox_message"), String("message_track_unavailable"));
            mpBox = OpenBox(String("messagebox"));
        }
        return true;
    }
    const int weather = TrackChoice::WeatherButtonIndex(name);
    if (weather >= 0)
    {
        // The profile keeps the weather id, not the button index.
        ProfileConfig::SetSelectedWeather(profile, TrackChoice::WeatherIds[weather]);
        return true;
    }
    if (name == String("turn_left") || name == String("turn_right"))
    {
        auto* button = dynamic_cast<Fm3::GuiButton*>(command);
        const int direction = name == String("turn_left") ? -1 : 1;
        // The command's button tells whether it is held: down gives -1 or 1, and anything else
        // stops the turning.
        preview.SetTurnDirection(button && button->IsDown() ? direction : 0);
        return true;
    }
    if (name == String("okay"))
    {
        // Closes only the message about the unavailable track; the page stays open.
        CloseBox(mpBox);
        return true;
    }
    if (name == String("player"))
    {
        GoTo(StateMenuOptionsPlayer::ClassType());
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
