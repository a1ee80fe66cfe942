#pragma once

#include "engine/foundation/core/Array.h"
#include "game/app/menu/StateMenuMode.h"

#include <cstdint>

namespace Fm3
{
class GuiDialog;
class NetworkCommand;
} // namespace Fm3

// The track choice for the video of a ranked run: of a qualifying race
// (any installed track and weather) or of a tournament (only the installed
// tracks of the server's list, each with its tournament id and weather).
class StateMenuTrackSelectionVideo : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The request "startvideomode" over the session, with the waiting box.
    void Enter(Fm3::ModeState* previous) override;
    // The answer fills the video list and opens the page; a failure opens
    // its box.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // Reads the answer's tournaments into the list: column 0 their number
    // n, column 1 unused, then tournament id, track id and weather id at
    // columns 2 + 3k, 3 + 3k and 4 + 3k. Fewer than two columns or n = 0
    // give an empty list; false when the answer has any other number of
    // columns than 2 + 3n.
    static bool ReadVideoList(const Fm3::NetworkCommand& answer, Fm3::Array<std::int32_t>& list);

    // Three values per tournament: tournament id, track id, weather id.
    Fm3::Array<std::int32_t> videoList;
    // The last answer carried an authorisation error.
    bool sessionRefused = false;

private:
    void SendRequest();
    void OpenTrackPage();
    // Enables the tracks the race type offers and selects the stored one
    // (the first offered when it is not).
    void RefreshTracks(Fm3::GuiDialog* page, int raceType);
    // Enables the weathers the race type offers and selects the stored one
    // (for a tournament the one of its entry), which is stored.
    void RefreshWeathers(Fm3::GuiDialog* page, int raceType);
    // The entry of the list whose track is the track id; -1 for none.
    int FindEntry(int trackId) const;
};
