/*
 * Maps between the track ids of the configuration, the positions of their buttons and the button
 * names, and likewise for weathers. The constructor reads the ids and checks which scenes are
 * installed; without a game or configuration the lists stay empty, so no track is available.
 */
#include "game/app/menu/TrackChoice.h"

#include "game/app/Game.h"
#include "game/settings/config/AppConfig.h"

#include <string>

TrackChoice::TrackChoice(Game* game)
{
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    if (!config)
        return;
    ids = config->GetTrackIds();
    // Both arrays share one index: available[i] belongs to ids[i].
    for (int i = 0; i < ids.GetQuantity(); ++i)
        available.Append(game->HasTrackScene(ids[i]));
}

int TrackChoice::IdAt(int index) const
{
    if (ids.GetQuantity() == 0)
        return 0;
    // With 6 tracks, -1 gives the first id and 9 the last.
    if (index < 0)
        index = 0;
    if (index >= ids.GetQuantity())
        index = ids.GetQuantity() - 1;
    return ids[index];
}

int TrackChoice::IndexOf(int trackId) const
{
    for (int i = 0; i < ids.GetQuantity(); ++i)
    {
        if (ids[i] == trackId)
            return i;
    }
    return -1;
}

bool TrackChoice::IsAvailable(int index) const
{
    // Any index may be passed, including the -1 of a failed search.
    return index >= 0 && index < available.GetQuantity() && available[index];
}

int TrackChoice::FirstAvailable() const
{
    for (int i = 0; i < available.GetQuantity(); ++i)
    {
        if (available[i])
            return i;
    }
    return -1;
}

Fm3::String TrackChoice::ButtonName(int index)
{
    return Fm3::String(("track" + std::to_string(index)).c_str());
}

int TrackChoice::ButtonIndex(const Fm3::String& name)
{
    for (int i = 0; i < TrackButtons; ++i)
    {
        if (name == ButtonName(i))
            return i;
    }
    return -1;
}

int TrackChoice::WeatherButtonOf(int weatherId)
{
    // Button 0 is not searched, because it also stands for unknown ids.
    for (int i = 1; i < 3; ++i)
    {
        if (weatherId == WeatherIds[i])
            return i;
    }
    return 0;
}

Fm3::String TrackChoice::WeatherButtonName(int weatherId)
{
    return Fm3::String(("weather" + std::to_string(WeatherButtonOf(weatherId))).c_str());
}

int TrackChoice::WeatherButtonIndex(const Fm3::String& name)
{
    for (int i = 0; i < 3; ++i)
    {
        if (name == Fm3::String(("weather" + std::to_string(i)).c_str()))
            return i;
    }
    return -1;
}
