/*
 * Builds the part of the screen file that belongs to choosing a track: two selection dialogs, a
 * banner display and a small message box. The helper returns the track and weather buttons as a
 * piece of XML, and Add places that piece in both dialogs. Add then lists the ids under which the
 * screens are opened and the English and German texts. Layout, definition and text are tied
 * together by id alone, a text's key being the dialog's id, an underscore and the element's id. A
 * renamed element therefore needs the same change in its text key.
 */
#include "tools/demodata/gui/screens/menu/TrackScreens.h"

#include <string>

namespace DemoData
{

namespace
{

// The six track buttons and the three weather buttons (sunny, snowfall,
// ice) that both track selections share: the layouts of a cell, one
// under the other (a layout places only the elements it holds, so each
// line of its own is a layout of the cell).
std::string TrackAndWeatherButtons()
{
    // This layout stays open until the last string of the function closes it. The result is a
    // fragment for the inside of a cell, so the caller has to write the opening and closing td
    // itself.
    std::string xml = "        <layout borderLeft=\"0.06\" borderRight=\"0.06\" borderTop=\"0.04\" "
                      "spacing=\"0.012\">\n"
                      "          <p id=\"track_label\"/>\n";
    // The ids count from 0: i = 2 gives the radio "track2" in the group "track". Add has a loop
    // with the same bound that writes the captions, so the two numbers must change together.
    for (int i = 0; i < 6; ++i)
        xml += "          <radio id=\"track" + std::to_string(i) +
               "\" group=\"track\" width=\"1\" height=\"0.05\" stretch=\"1\"/>\n";
    // The first closing tag ends the track column, and the weather row follows as a second layout
    // because it runs horizontally. Its three radios form a group of their own, apart from the
    // tracks.
    return xml + R"(          <p id="weather_label"/>
        </layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.06" borderRight="0.06" borderTop="0.02"
                borderBottom="0.02">
          <radio id="weather0" group="weather" src="weather_sunny" width="0.07" height="0.07"/>
          <radio id="weather1" group="weather" src="weather_snowy" width="0.07" height="0.07"/>
          <radio id="weather2" group="weather" src="weather_icy" width="0.07" height="0.07"/>
        </layout>
)";
}

} // namespace

// Everything is added behind what the file already holds, without a look for ids that are there
// already, so a second call would enter each screen twice. The layout string is pieced together
// from raw text and two calls of the helper, which gives both dialogs the same ids for their track
// and weather buttons.
void TrackScreens::Add(ScreenFile& file)
{
    // The track selection with the skier's preview, turned by two buttons;
    // "player" (read as the skier's volume label through an alias) opens
    // the appearance page.
    file.elements += R"(  <dialog id="trackselection" width="0.75">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td width="0.5">
)" + TrackAndWeatherButtons() +
                     R"(      </td>
      <td>
        <layout halign="center" border="0.04">
          <model id="skier" src="skier/skier" camera="cam_guiShape1" width="0.6" height="1"/>
        </layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.06" borderRight="0.06">
          <button id="turn_left" src="arrowLeft" width="0.05" height="0.05" notify="downup"/>
          <button id="player" width="0.5" height="0.05" stretch="1"/>
          <button id="turn_right" src="arrowRight" width="0.05" height="0.05" notify="downup"/>
        </layout>
      </td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.3" height="0.06" default="back" stretch="1"/>
      <button id="race" width="0.3" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <hud id="ad_trackselection" width="0.96">
    <tr><td><layout halign="right"><img id="banner" src="ad_banner" width="0.1"/></layout></td></tr>
  </hud>
  <dialog id="videomode_trackselection" width="0.55">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td>
        <layout direction="horizontal" spread="yes" borderLeft="0.04" borderRight="0.04" borderTop="0.04">
          <radio id="qualify" group="racetype" width="0.5" height="0.05" stretch="1"/>
          <radio id="challenge" group="racetype" width="0.5" height="0.05" stretch="1"/>
        </layout>
)" + TrackAndWeatherButtons() +
                     R"(      </td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.38" height="0.06" default="back" stretch="1"/>
      <button id="race" width="0.38" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="ad_networkbox" width="0.5">
    <tr><td><p id="title" halign="center" scale="1.2" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message" halign="center"/></layout></td></tr>
    <tr><td><layout halign="center" border="0.04">
      <button id="cancel" width="0.4" height="0.06" default="all" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
    // An entry repeats the id and the tag of a layout above, and its kind has to agree with that
    // tag: a dialog element goes with Dialog, a hud element with Hud.
    file.definitions.insert(file.definitions.end(),
                            {{"trackselection", "dialog", ScreenKind::Dialog},
                             {"ad_trackselection", "hud", ScreenKind::Hud},
                             {"videomode_trackselection", "dialog", ScreenKind::Dialog},
                             {"ad_networkbox", "dialog", ScreenKind::Dialog}});
    // Keys that begin with "message_" name no element of these layouts; they are texts on their
    // own, beside those that belong to a dialog.
    file.texts.insert(file.texts.end(),
                      {
                          {"trackselection_title", "Choose a track", "Strecke wählen"},
                          {"trackselection_track_label", "Track", "Strecke"},
                          {"trackselection_weather_label", "Weather", "Wetter"},
                          {"trackselection_race", "Start", "Start"},
                          {"videomode_trackselection_title", "Race video", "Rennvideo"},
                          {"videomode_trackselection_qualify", "Qualifying", "Qualifikation"},
                          {"videomode_trackselection_track_label", "Track", "Strecke"},
                          {"videomode_trackselection_weather_label", "Weather", "Wetter"},
                          {"videomode_trackselection_race", "Record", "Aufnehmen"},
                          {"ad_networkbox_title", "Tournament", "Turnier"},
                          // The tournament state shows the server's message.
                          {"ad_networkbox_message", "", ""},
                          {"message_start", "Contacting the game server...", "Verbindung zum Spielserver..."},
                          {"message_track_unavailable", "This track is not installed.",
                           "Diese Strecke ist nicht installiert."},
                          // The race of a track whose files cannot be read.
                          {"message_track_load_failed",
                           "This track could not be loaded. Please choose another one.",
                           "Diese Strecke konnte nicht geladen werden. Bitte wähle eine andere."},
                      });
    // These two names must equal the dialog ids in the layouts, since they become the start of the
    // text keys. Each pass adds six track captions and three weather entries, 18 texts in both
    // passes.
    for (const char* dialog : {"trackselection", "videomode_trackselection"})
    {
        // The conversion to std::string is needed because two plain character pointers cannot be
        // joined with "+".
        const std::string prefix = std::string(dialog) + "_";
        for (int i = 0; i < 6; ++i)
        {
            // Ids count from 0 but the player reads numbers from 1: "trackselection_track0" is
            // captioned "Track 1", and "trackselection_track5" is "Track 6".
            const std::string number = std::to_string(i + 1);
            file.texts.push_back(
                {prefix + "track" + std::to_string(i), "Track " + number, "Strecke " + number});
        }
        // The weather buttons show their pictures only.
        for (int i = 0; i < 3; ++i)
            file.texts.push_back({prefix + "weather" + std::to_string(i), "", ""});
    }
    // The turn buttons show arrow pictures and exist in the race selection alone, so their entries
    // stand outside the loop over both dialogs.
    file.texts.insert(file.texts.end(),
                      {{"trackselection_turn_left", "", ""}, {"trackselection_turn_right", "", ""}});
}

} // namespace DemoData
