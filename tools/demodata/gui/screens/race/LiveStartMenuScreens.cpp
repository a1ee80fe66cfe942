#include "tools/demodata/gui/screens/race/LiveStartMenuScreens.h"

#include "tools/demodata/gui/screens/race/RaceLayout.h"
#include "tools/demodata/gui/screens/race/RaceTexts.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/TrackConfig.h"

#include <string>
#include <vector>

namespace DemoData
{

namespace
{

using L = RaceLayout;

// The page radios, named like the pages.
const std::vector<std::string> Pages = {"track", "ski", "ghost", "friends", "sound"};

// The height of every page's content: the friends list's (0.43), the highest,
// with a little room.
constexpr const char* PageHeight = "0.44";

// A page of the start menu: the page radios, the content, and "menu" and
// "race" at the bottom. The content takes a row of one height on every
// page, so that the panel and "race" stay put when the page changes.
std::string StartMenuPage(const std::string& id, const std::string& content)
{
    return L::Dialog(id, "0.74",
                     L::RadioRow(Pages, "page", "0.17") + L::Spacer() + L::Row(L::Cell(content), PageHeight) +
                         L::Spacer() + L::ButtonRow({"menu", "race"}, "0.22"));
}

// The texts the start menu fills in once the page is laid out keep the
// room of their lines from the start (0.035 of the window's height each);
// the description's six lines beside the weather stay within the map's
// height, so that the page is as high as the others and "race" stays put.
std::string TrackPage()
{
    const std::string picture =
        L::Cell("<img id=\"picture\" src=\"map_" + TrackConfig().name + "\" aspect=\"1.3\"/>", "0.5");
    const std::string side =
        L::Row(L::Cell("<img id=\"weather\" src=\"weather_sunny_dwn\" width=\"0.3\" aspect=\"1\"/>")) +
        L::Spacer("0.01") + L::Row(L::Cell(L::Text("info", "lines=\"6\" height=\"0.21\"")));
    return L::TextRow("title", L::Title) + L::Spacer() +
           L::Framed(picture + L::Cell("", "0.03") + L::Cell(side));
}

// The groove a slider's knob runs in, behind the slider.
std::string Track()
{
    return "<img src=\"textfield\" stretch=\"height\"/>";
}

// A ski value: its name, minus, slider, plus and number field.
std::string SkiValue(const std::string& value)
{
    const std::string slider =
        "<slider id=\"" + value +
        "_slide\" min=\"0\" max=\"100\" value=\"0\" step=\"1\" grid=\"1\" height=\"0.04\"/>";
    return L::Framed(
        L::Cell(L::Text(value + "_title", "valign=\"center\""), "0.18") +
            L::Cell(L::Button(value + "_minus", "button", std::string(L::Small) + " src=\"sign_minus\""),
                    "0.07") +
            L::Cell(Track() + slider) +
            L::Cell(L::Button(value + "_plus", "button", std::string(L::Small) + " src=\"sign_plus\""),
                    "0.07") +
            L::Cell(L::Button(value, "input", "type=\"number\" size=\"3\" width=\"0.07\" height=\"0.04\""),
                    "0.12"),
        "0.05");
}

std::string SkiPage()
{
    const std::string points =
        L::Framed(L::Cell(L::Text("points"), "0.36") + L::Cell(L::Text("sum", "halign=\"right\""), "0.12") +
                  L::Cell(L::Text("max_title", "halign=\"center\""), "0.14") + L::Cell(L::Text("max")));
    // The turning ski: the start menu gives the view the ski and the camera
    // to see it through once the ski is built. A scene of its own here would
    // be drawn through its camera across the whole window.
    const std::string model =
        L::Row(L::Cell("", "0.25") + L::Cell("<model id=\"ski\" width=\"1\" height=\"0\" aspect=\"2\"/>") +
               L::Cell("", "0.25"));
    return SkiValue("carve") + SkiValue("grip") + SkiValue("speed") + points + L::Spacer() +
           L::RadioRow({"preset0", "preset1", "preset2", "preset3"}, "preset", "0.16") + model;
}

// The mode line: less, the mode's name, more.
std::string ModeRow()
{
    return L::Framed(L::Cell(L::Button("less", "button", L::Small), "0.08") +
                         L::Cell(L::Text("mode", "halign=\"center\" valign=\"center\"")) +
                         L::Cell(L::Button("more", "button", L::Small), "0.08"),
                     "0.05");
}

std::string GhostPage()
{
    return L::TextRow("title", L::Title) + L::CheckRow("show", "show") + ModeRow() +
           L::Line({L::Button("parameter", "input",
                              "type=\"text\" size=\"24\" width=\"0.4\" height=\"0.045\"")}) +
           L::TextRow("parameter_help", "lines=\"3\" height=\"0.105\"") + L::ButtonRow({"watch"}, "0.19");
}

std::string GhostTrainPage()
{
    return L::TextRow("title", L::Title) + L::CheckRow("show", "show") + L::CheckRow("mine", "own_ghost") +
           ModeRow() + L::Spacer() + L::ButtonRow({"watch", "delete"}, "0.19");
}

// An element in the middle of its cell.
std::string Centred(const std::string& element)
{
    return "<layout halign=\"center\">" + element + "</layout>";
}

std::string FriendsPage()
{
    std::string page =
        L::TextRow("title", L::Title) +
        L::Line({L::Text("find", "width=\"0.3\" valign=\"center\""),
                 L::Button("name", "input", "type=\"letters\" size=\"24\" width=\"0.3\" height=\"0.045\""),
                 L::Button("add", "button", "width=\"0.25\" height=\"0.045\"")}) +
        L::Spacer();
    for (int row = 0; row < 7; ++row)
    {
        const std::string digit = std::to_string(row);
        page += L::Framed(
            L::Cell(L::Text("rank" + digit, "halign=\"right\" valign=\"center\""), "0.08") +
                L::Cell("", "0.03") + L::Cell(L::Text("name" + digit, "valign=\"center\"")) +
                L::Cell(L::Text("time" + digit, "halign=\"right\" valign=\"center\""), "0.2") +
                L::Cell(Centred(L::Button(
                            "ghost" + digit, "radio",
                            "width=\"0.1\" height=\"0.035\" group=\"friendghost\" src=\"sign_ghost\"")),
                        "0.15") +
                L::Cell(Centred(L::Button("remove" + digit, "button",
                                          "width=\"0.1\" height=\"0.035\" src=\"sign_remove\"")),
                        "0.18"),
            "0.04");
    }
    // The start menu gives the row buttons and the scroll buttons no text:
    // their pictures say what they do.
    return page + L::Line({L::Button("up", "button", "width=\"0.1\" height=\"0.045\" src=\"sign_up\""),
                           L::Button("down", "button", "width=\"0.1\" height=\"0.045\" src=\"sign_down\"")});
}

std::string SoundPage()
{
    return L::TextRow("title", L::Title) + L::CheckRow("mine", "own_music") +
           L::Framed(L::Cell(L::Button("song_prev", "button", L::Small), "0.08") +
                         L::Cell(L::Text("song_name", "halign=\"center\" valign=\"center\"")) +
                         L::Cell(L::Button("song_next", "button", L::Small), "0.08"),
                     "0.05") +
           L::Framed(L::Cell(L::Text("volume_title", "valign=\"center\""), "0.3") +
                         L::Cell(Track() +
                                 "<slider id=\"volume\" min=\"0\" max=\"1\" value=\"1\" step=\"0.1\" "
                                 "height=\"0.04\"/>"),
                     "0.05");
}

// The page radios' captions and "menu" and "race", on every page.
void PageTexts(RaceTexts& texts, const std::string& dialog)
{
    texts.Add(dialog + "_track", "Track", "Strecke");
    texts.Add(dialog + "_ski", "Skis", "Ski");
    texts.Add(dialog + "_ghost", "Ghost", "Geist");
    texts.Add(dialog + "_friends", "Friends", "Freunde");
    texts.Add(dialog + "_sound", "Music", "Musik");
    texts.Add(dialog + "_menu", "Menu", "Menü");
    texts.Add(dialog + "_race", "Race!", "Los!");
}

} // namespace

void LiveStartMenuScreens::Add(ScreenFile& file)
{
    RaceTexts texts(file);
    file.elements += StartMenuPage("startmenu_track", TrackPage());
    file.elements += StartMenuPage("startmenu_ski", SkiPage());
    file.elements += StartMenuPage("startmenu_ghost", GhostPage());
    file.elements += StartMenuPage("startmenu_ghost_train", GhostTrainPage());
    file.elements += StartMenuPage("startmenu_friends", FriendsPage());
    file.elements += StartMenuPage("startmenu_sound", SoundPage());
    file.elements +=
        L::Box("race_ghost_delete", "0.7",
               L::TextRow("title", L::Title) + L::TextRow("message", "halign=\"center\" lines=\"3\"") +
                   L::Spacer() + L::ButtonRow({"delete", "cancel"}, "0.3"));
    // The players found: the game fills the buttons in order and hides the
    // rest; "name0" to "name8" are the commands it knows. The box lies over
    // the whole friends page, so that no half of the page's rows sticks out
    // beside or below it.
    std::string found = L::TextRow("title", L::Title) + L::Spacer();
    for (int row = 0; row < 9; ++row)
        found +=
            L::Line({L::Button("name" + std::to_string(row), "button", "width=\"0.3\" height=\"0.04\"")});
    file.elements +=
        L::Box("friend_add_list", "0.76", found + L::Spacer("0.1") + L::ButtonRow({"cancel"}, "0.3"));
    for (const char* id : {"startmenu_track", "startmenu_ski", "startmenu_ghost", "startmenu_ghost_train",
                           "startmenu_friends", "startmenu_sound", "race_ghost_delete", "friend_add_list"})
        texts.Dialog(id);

    for (const char* page : {"startmenu_track", "startmenu_ski", "startmenu_ghost", "startmenu_ghost_train",
                             "startmenu_friends", "startmenu_sound"})
        PageTexts(texts, page);

    // The track page: its title and description come from the track.
    texts.Same("startmenu_track_title");
    texts.Same("startmenu_track_info");
    texts.Add("track_info_" + TrackConfig().name, "The practice slope: a short run to learn the gates.",
              "Der Übungshang: eine kurze Abfahrt, um die Tore zu lernen.");
    for (const EditionTrack& track : EditionTrack::All())
    {
        const std::string length = std::to_string(static_cast<int>(track.length));
        const std::string gates = std::to_string(track.gateCount);
        const std::string jumps = std::to_string(track.jumps.size());
        texts.Add("track_info_" + track.config.name,
                  length + " m downhill through " + gates + " gates, with " + jumps +
                      " jumps. Keep your line through the bends.",
                  length + " m bergab durch " + gates + " Tore, mit " + jumps +
                      " Sprüngen. Halte deine Linie in den Kurven.");
    }

    // The ski page. The number fields start from their texts; the cash
    // lobby's ski page shows these texts too.
    texts.Add("startmenu_ski_carve_title", "Carving", "Carven");
    texts.Add("startmenu_ski_grip_title", "Grip", "Griff");
    texts.Add("startmenu_ski_speed_title", "Speed", "Tempo");
    for (const std::string value : {"carve", "grip", "speed"})
    {
        texts.Same("startmenu_ski_" + value, "0");
        texts.Same("startmenu_ski_" + value + "_slide");
        // The steps show their signs as pictures.
        texts.Same("startmenu_ski_" + value + "_minus");
        texts.Same("startmenu_ski_" + value + "_plus");
    }
    texts.Add("startmenu_ski_points", "Points used", "Vergebene Punkte");
    texts.Same("startmenu_ski_sum", "0%");
    texts.Add("startmenu_ski_max_title", "of", "von");
    texts.Same("startmenu_ski_max", "100");
    texts.Same("startmenu_ski_preset0", "Carver");
    texts.Add("startmenu_ski_preset1", "Grip", "Griffig");
    texts.Add("startmenu_ski_preset2", "Speed", "Tempo");
    texts.Add("startmenu_ski_preset3", "Custom", "Eigene");

    // The ghost pages; in training the page takes the online page's title
    // and captions.
    for (const std::string page : {"startmenu_ghost", "startmenu_ghost_train"})
    {
        texts.Add(page + "_title", "Race against a ghost", "Gegen einen Geist fahren");
        texts.Add(page + "_show", "Show the ghosts", "Geister zeigen");
        texts.Add(page + "_own_ghost", "Race against my own best run", "Gegen meinen eigenen Bestlauf");
        texts.Same(page + "_mode");
        texts.Same(page + "_less", "&lt;");
        texts.Same(page + "_more", "&gt;");
    }
    texts.Same("startmenu_ghost_parameter");
    texts.Same("startmenu_ghost_parameter_help");
    texts.Same("startmenu_ghost_train_mine");
    // The ghost modes by number ("getghost" "mode" + d) and their help.
    texts.Add("getghost_mode1", "The next better player", "Der nächstbessere Fahrer");
    texts.Add("getghost_mode2", "The best player", "Der beste Fahrer");
    texts.Add("getghost_mode3", "A player by rank", "Ein Fahrer nach Rang");
    texts.Add("getghost_mode4", "A player by name", "Ein Fahrer nach Namen");
    texts.Add("getghost_mode5", "A player by time", "Ein Fahrer nach Zeit");
    texts.Add("getghost_mode6", "My own training run", "Mein eigener Trainingslauf");
    texts.Add("getghost_help_mode1", "Race against the player just ahead of you in the ranking.",
              "Fahre gegen den Fahrer, der in der Rangliste knapp vor dir liegt.");
    texts.Add("getghost_help_mode2", "Race against the fastest run of the ranking.",
              "Fahre gegen den schnellsten Lauf der Rangliste.");
    texts.Add("getghost_help_mode3", "Type the rank whose run you want to race against.",
              "Gib den Rang ein, gegen dessen Lauf du fahren willst.");
    texts.Add("getghost_help_mode4", "Type the name of the player you want to race against.",
              "Gib den Namen des Fahrers ein, gegen den du fahren willst.");
    texts.Add("getghost_help_mode5", "Type a time as minutes:seconds, for example 1:25.",
              "Gib eine Zeit als Minuten:Sekunden ein, zum Beispiel 1:25.");

    // The friends page.
    texts.Add("startmenu_friends_title", "Your friends", "Deine Freunde");
    texts.Add("startmenu_friends_find", "Find a player:", "Fahrer suchen:");
    texts.Same("startmenu_friends_name");
    // The scroll and row buttons show their pictures only.
    texts.Same("startmenu_friends_up");
    texts.Same("startmenu_friends_down");
    for (int row = 0; row < 7; ++row)
    {
        const std::string digit = std::to_string(row);
        for (const char* column : {"rank", "name", "time"})
            texts.Same("startmenu_friends_" + std::string(column) + digit);
        texts.Same("startmenu_friends_ghost" + digit);
        texts.Same("startmenu_friends_remove" + digit);
    }

    // The music page.
    texts.Add("startmenu_sound_title", "Music", "Musik");
    texts.Add("startmenu_sound_own_music", "Play my own music", "Eigene Musik spielen");
    texts.Same("startmenu_sound_mine");
    texts.Same("startmenu_sound_song_prev", "&lt;");
    texts.Same("startmenu_sound_song_next", "&gt;");
    texts.Same("startmenu_sound_song_name");
    texts.Add("startmenu_sound_volume_title", "Music volume", "Musiklautstärke");
    texts.Same("startmenu_sound_volume");

    texts.Add("race_ghost_delete_title", "Delete the training run", "Trainingslauf löschen");
    texts.Add("race_ghost_delete_message", "Delete your stored run on this track in this weather?",
              "Deinen gespeicherten Lauf auf dieser Strecke bei diesem Wetter löschen?");
    texts.Add("friend_add_list_title", "Players found", "Gefundene Fahrer");
    for (int row = 0; row < 9; ++row)
        texts.Same("friend_add_list_name" + std::to_string(row));
}

} // namespace DemoData
