#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

class Game;

// The edition's tracks as the track selections offer them: button i
// ("track0" to "track5") stands for the track at index i of the edition's
// list, which can be chosen when its scene is installed. The weather
// buttons "weather0" to "weather2" stand for the weathers 3, 4 and 2.
class TrackChoice
{
public:
    static constexpr int TrackButtons = 6;
    static constexpr int WeatherIds[3] = {3, 4, 2};

    // The edition's list and which of its tracks are installed; empty
    // without a game or a configuration.
    explicit TrackChoice(Game* game);

    int GetCount() const { return ids.GetQuantity(); }
    // The track id at the index; negative indexes count as 0, indexes
    // beyond the list as the last one. 0 for an empty list.
    int IdAt(int index) const;
    // The index of the track id in the list; -1 when it is not there.
    int IndexOf(int trackId) const;
    // The index is in the list and its scene is installed.
    bool IsAvailable(int index) const;
    // The first available index; -1 when none is.
    int FirstAvailable() const;

    // "track" followed by the index.
    static Fm3::String ButtonName(int index);
    // The index of a track button's name; -1 for any other name.
    static int ButtonIndex(const Fm3::String& name);
    // The button that shows a weather id: "weather1" for 4, "weather2" for
    // 2, "weather0" for any other id.
    static int WeatherButtonOf(int weatherId);
    static Fm3::String WeatherButtonName(int weatherId);
    // The index of a weather button's name; -1 for any other name.
    static int WeatherButtonIndex(const Fm3::String& name);

private:
    Fm3::Array<int> ids;
    Fm3::Array<bool> available;
};
