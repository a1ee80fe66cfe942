/*
 * Asks the server for the tournaments that can be filmed, then offers a track page and starts the
 * video race chosen there. The state's dialog is in turn the waiting box, an error box or the
 * page, so commands must check which one is open before touching page buttons. Race type, track
 * and weather are kept in the active profile, and the received list decides which tracks and
 * weathers a tournament offers. Tracks must be refreshed before weathers, since a tournament's
 * weather follows from the stored track.
 */
#include "game/app/menu/StateMenuTrackSelectionVideo.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/TrackChoice.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuTrackSelectionVideo, "StateMenuTrackSelectionVideo", StateMenuMode)

namespace TrackSelectionVideoParts
{

// These are the values of the video race type stored in the profile.
constexpr int RaceQualifying = 1;
constexpr int RaceTournament = 2;
constexpr int PlaceCentre = 1;

// The decimal number a label shows; 0 when it shows none.
int NumberOf(const std::u16string& label)
{
    // Reads an optional minus and then digits up to the first other character: "-12x" gives -12,
    // and an empty label gives 0.
    std::size_t at = 0;
    const bool negative = !label.empty() && label[0] == u'-';
    if (negative)
        ++at;
    long long value = 0;
    // Stopping once the limit is reached keeps the sum far inside long long, however long the
    // label is. "4294967296" leaves the loop above the limit and is cut to 2147483647 below.
    for (; at < label.size() && label[at] >= u'0' && label[at] <= u'9' && value < 0x7fffffff; ++at)
        value = value * 10 + (label[at] - u'0');
    if (value > 0x7fffffff)
        value = 0x7fffffff;
    return static_cast<int>(negative ? -value : value);
}

std::u16string Decimal(int value)
{
    // Digits and the minus sign have the same codes in UTF-16, so each char can be widened as it
    // is.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace TrackSelectionVideoParts

bool StateMenuTrackSelectionVideo::ReadVideoList(const Fm3::NetworkCommand& answer,
                                                 Fm3::Array<std::int32_t>& list)
{
    list.RemoveAll();
    const int columns = answer.GetColumnQuantity();
    if (columns < 2)
        return true;
    const int count = answer.GetColumnInt(0);
    // The count is bounded by the columns present before it is multiplied, so a huge count cannot
    // overflow 3 * count. With 8 columns only a count of 2 passes: 3 exceeds (8 - 2) / 3, and 1
    // would need 5 columns.
    if (count < 0 || count > (columns - 2) / 3 || columns != 2 + 3 * count)
        return false;
    // The exact column check above means that whole triples are appended. Entry k therefore starts
    // at list index 3 * k.
    for (int column = 2; column < columns; ++column)
        list.Append(answer.GetColumnInt(column));
    return true;
}

void StateMenuTrackSelectionVideo::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    sessionRefused = false;
    SendRequest();
}

void StateMenuTrackSelectionVideo::SendRequest()
{
    // Used by both Enter and "retry", which have to send the same request and show the same
    // waiting box.
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(String("startvideomode"));
    SendWithSession(request);
    mpDialog = ShowWaitingBox();
}

void StateMenuTrackSelectionVideo::OnEvent(Fm3::Event* event)
{
    if (!event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        StateMenuMode::OnEvent(event);
        return;
    }
    Reply reply;
    TakeReply(event, mpDialog, reply);
    // Only an authorisation error stores 0. After a network failure or an unreadable list the
    // profile is still marked as registered.
    int registered = 1;
    // Once the track page has been opened, no box may replace it as the state's dialog.
    bool pageOpened = false;
    if (reply.authError != 0)
    {
        ChooseErrorBox(reply);
        registered = 0;
        sessionRefused = true;
    }
    else if (reply.status == Fm3::NetworkRequest::StatusOk)
    {
        if (ReadVideoList(reply.request->GetCommand(0), videoList))
        {
            OpenTrackPage();
            pageOpened = true;
        }
        else
        {
            // A list with the wrong number of columns is shown to the player as a format error.
            reply.status = Fm3::NetworkRequest::StatusFormatError;
            ChooseErrorBox(reply);
        }
    }
    else if (reply.status <= Fm3::NetworkRequest::StatusFormatError)
        ChooseErrorBox(reply);
    ProfileConfig::SetRegistered(GetActiveProfile(), registered);
    SaveProfiles();
    if (!pageOpened)
        mpDialog = OpenBox(reply.dialog);
}

void StateMenuTrackSelectionVideo::OpenTrackPage()
{
    Fm3::GuiDialog* page = OpenPage("videomode_trackselection");
    if (!page)
        return;
    const int raceType = ProfileConfig::GetVideoRaceType(GetActiveProfile());
    // May store another track in the profile, and RefreshWeathers then looks up the tournament
    // entry by that track.
    RefreshTracks(page, raceType);
    page->SelectButton(String(raceType == TrackSelectionVideoParts::RaceQualifying ? "qualify" : "challenge"),
                       true);
    RefreshWeathers(page, raceType);
    page->FocusButton(String("race"));
}

int StateMenuTrackSelectionVideo::FindEntry(int trackId) const
{
    // The bound asks for a complete triple. In the list 17, 4, 2, 18, 6, 1 the track id 6 gives
    // entry 1, with its tournament id 18 at index 3 and its weather id 1 at index 5.
    for (int entry = 0; 3 * entry + 2 < videoList.GetQuantity(); ++entry)
    {
        if (videoList[3 * entry + 1] == trackId)
            return entry;
    }
    return -1;
}

void StateMenuTrackSelectionVideo::RefreshTracks(Fm3::GuiDialog* page, int raceType)
{
    Profile* profile = GetActiveProfile();
    TrackChoice tracks(GetGame());
    // All buttons start disabled, because the page stays open when the race type changes and would
    // otherwise keep tracks of the other type enabled.
    for (int i = 0; i < TrackChoice::TrackButtons; ++i)
        page->DisableButton(TrackChoice::ButtonName(i), true);
    int track = -1;
    int first = -1;
    // Also remembers the first track enabled, which is the fallback selection. For a tournament
    // that is the first usable entry in the server's order, not the lowest button.
    auto enable = [&](int index)
    {
        page->DisableButton(TrackChoice::ButtonName(index), false);
        if (first < 0)
            first = index;
    };
    if (raceType == TrackSelectionVideoParts::RaceQualifying)
    {
        for (int i = 0; i < tracks.GetCount(); ++i)
        {
            if (tracks.IsAvailable(i))
                enable(i);
        }
        track = ProfileConfig::GetSelectedTrack(profile);
        if (!tracks.IsAvailable(track))
            track = -1;
    }
    else if (raceType == TrackSelectionVideoParts::RaceTournament)
    {
        for (int entry = 0; 3 * entry + 2 < videoList.GetQuantity(); ++entry)
        {
            // The list holds track ids and the buttons go by index. Tracks unknown to this edition
            // or not installed are passed over.
            const int index = tracks.IndexOf(videoList[3 * entry + 1]);
            if (index < 0 || !tracks.IsAvailable(index))
                continue;
            enable(index);
            // The button's text carries the tournament id, and "race" reads the number back from
            // it.
            page->SetElementText(TrackChoice::ButtonName(index),
                                 TrackSelectionVideoParts::Decimal(videoList[3 * entry]),
                                 Fm3::GuiText::ClassType());
        }
        // This track may be missing from the list; the test of its button below finds that out.
        track = ProfileConfig::GetSelectedTrack(profile);
    }
    auto* button = track >= 0 && track < TrackChoice::TrackButtons
                       ? dynamic_cast<Fm3::GuiButton*>(
                             page->FindElement(TrackChoice::ButtonName(track), Fm3::GuiButton::ClassType()))
                       : nullptr;
    // A button still disabled at this point means that the race type does not offer the track. If
    // track 3 is installed but in no tournament, its button is off and the first offered track is
    // selected and stored instead.
    const bool usable = track >= 0 && track < tracks.GetCount() && button && !button->IsDisabled();
    if (!usable && first >= 0)
    {
        track = first;
        ProfileConfig::SetSelectedTrack(profile, track);
    }
    // Nothing is selected when no track can be chosen.
    if (first >= 0)
        page->SelectButton(TrackChoice::ButtonName(track), true);
    // Without an offered track there is nothing to start.
    page->DisableButton(String("race"), first < 0);
    for (const char* id : {"weather0", "weather1", "weather2"})
        page->SetElementText(String(id), std::u16string(), Fm3::GuiText::ClassType());
}

void StateMenuTrackSelectionVideo::RefreshWeathers(Fm3::GuiDialog* page, int raceType)
{
    Profile* profile = GetActiveProfile();
    int weather = ProfileConfig::GetSelectedWeather(profile);
    if (raceType == TrackSelectionVideoParts::RaceQualifying)
    {
        // A qualifying video may use any weather, so buttons that a tournament had disabled are
        // enabled again.
        for (int i = 0; i < 3; ++i)
            page->DisableButton(String(("weather" + std::to_string(i)).c_str()), false);
        page->SelectButton(TrackChoice::WeatherButtonName(weather), true);
    }
    else if (raceType == TrackSelectionVideoParts::RaceTournament)
    {
        // A tournament fixes its weather: all three buttons go off, and only the one of the
        // matching entry comes back on.
        for (int i = 0; i < 3; ++i)
            page->DisableButton(String(("weather" + std::to_string(i)).c_str()), true);
        TrackChoice tracks(GetGame());
        const int entry = FindEntry(tracks.IdAt(ProfileConfig::GetSelectedTrack(profile)));
        if (entry >= 0)
        {
            // Going through the button index turns an id that has no button into the one of
            // "weather0", so the stored weather is the one shown as selected.
            const int shown = TrackChoice::WeatherButtonOf(videoList[3 * entry + 2]);
            weather = TrackChoice::WeatherIds[shown];
            const String button = TrackChoice::WeatherButtonName(weather);
            page->DisableButton(button, false);
            page->SelectButton(button, true);
        }
    }
    // Without a matching entry this writes back the weather that was read above.
    ProfileConfig::SetSelectedWeather(profile, weather);
}

bool StateMenuTrackSelectionVideo::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    Game* game = GetGame();
    Profile* profile = GetActiveProfile();
    auto* page = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    // While a waiting or error box is the state's dialog there are no track buttons to refresh, so
    // the handlers below then change only the profile.
    if (page && page->GetName() != String("videomode_trackselection"))
        page = nullptr;
    const int raceType = ProfileConfig::GetVideoRaceType(profile);
    if (name == String("back"))
    {
        GoTo(StateMenuMain::ClassType());
        return true;
    }
    if (name == String("race"))
    {
        int track = ProfileConfig::GetSelectedTrack(profile);
        // Keeps the index usable for the button name looked up below.
        if (track < 0)
            track = 0;
        const int weather = ProfileConfig::GetSelectedWeather(profile);
        TrackChoice tracks(game);
        if (!game)
            return true;
        if (raceType == TrackSelectionVideoParts::RaceQualifying)
            game->StartVideoRace(0, tracks.IdAt(track), weather);
        else if (raceType == TrackSelectionVideoParts::RaceTournament)
        {
            // Stays empty when the page or the button's text cannot be found, and the tournament
            // id passed on is then 0.
            std::u16string label;
            if (auto* button = page ? dynamic_cast<Fm3::GuiText*>(page->FindElement(
                                          TrackChoice::ButtonName(track), Fm3::GuiText::ClassType()))
                                    : nullptr)
                label = button->GetText();
            game->StartVideoRace(TrackSelectionVideoParts::NumberOf(label), tracks.IdAt(track), weather);
        }
        return true;
    }
    const int trackButton = TrackChoice::ButtonIndex(name);
    if (trackButton >= 0)
    {
        TrackChoice tracks(game);
        if (tracks.IsAvailable(trackButton))
        {
            // Stored before the weathers are refreshed, because a tournament's weather is looked
            // up by the stored track.
            ProfileConfig::SetSelectedTrack(profile, trackButton);
            if (page)
                RefreshWeathers(page, raceType);
        }
        else
        {
            if (page)
                page->SelectButton(TrackChoice::ButtonName(ProfileConfig::GetSelectedTrack(profile)), true);
            if (Fm3::GuiSystem* gui = GetGui())
            {
                gui->SetAlias(String("messagebox_message"), String("message_track_unavailable"));
                // The box is not kept in mpDialog, so the page remains the state's dialog behind
                // it and "okay" has to find the box through its own button.
                if (Fm3::GuiDialog* box = OpenBox(String("messagebox")))
                    box->SetPlacement(TrackSelectionVideoParts::PlaceCentre,
                                      TrackSelectionVideoParts::PlaceCentre, 0.0f);
            }
        }
        return true;
    }
    const int weatherButton = TrackChoice::WeatherButtonIndex(name);
    if (weatherButton >= 0)
    {
        // Stores the weather id belonging to the button, as the race start expects an id.
        ProfileConfig::SetSelectedWeather(profile, TrackChoice::WeatherIds[weatherButton]);
        return true;
    }
    if (name == String("qualify") || name == String("challenge"))
    {
        const int chosen = name == String("qualify") ? TrackSelectionVideoParts::RaceQualifying
                                                     : TrackSelectionVideoParts::RaceTournament;
        ProfileConfig::SetVideoRaceType(profile, chosen);
        if (page)
        {
            // Both take the new type, since raceType was read before the change. Tracks come
            // first, as on opening the page.
            RefreshTracks(page, chosen);
            RefreshWeathers(page, chosen);
        }
        return true;
    }
    if (name == String("okay"))
    {
        // The note on a track that is not installed closes; the state's own
        // dialog stays.
        Fm3::GuiDialog* from = command->GetDialog();
        Fm3::GuiSystem* gui = GetGui();
        // An "okay" that comes from the state's own dialog closes nothing.
        if (from && from != mpDialog && gui)
            gui->CloseDialog(from, -1);
        return true;
    }
    if (name == String("cancel"))
    {
        CancelRequest();
        // After a refused session the player has to log in again, so cancelling leads there
        // instead of to the main menu.
        GoTo(sessionRefused ? StateMenuLogin::ClassType() : StateMenuMain::ClassType());
        return true;
    }
    if (name == String("retry"))
    {
        // The old box is closed first, because SendRequest puts the new waiting box into mpDialog.
        CloseBox(mpDialog);
        SendRequest();
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
