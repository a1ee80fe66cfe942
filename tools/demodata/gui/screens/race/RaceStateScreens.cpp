#include "tools/demodata/gui/screens/race/RaceStateScreens.h"

#include "tools/demodata/gui/screens/race/RaceLayout.h"
#include "tools/demodata/gui/screens/race/RaceTexts.h"

#include <string>

namespace DemoData
{

namespace
{

using L = RaceLayout;

} // namespace

void RaceStateScreens::Add(ScreenFile& file)
{
    RaceTexts texts(file);
    file.elements += L::Dialog("race_badperformance", "0.5",
                               L::TextRow("title", L::Title) + L::Spacer() +
                                   L::TextRow("message", "halign=\"center\" lines=\"4\"") + L::Spacer() +
                                   L::ButtonRow({"menu"}, "0.5"));
    // The pause menu: two rows of two buttons, as high as the menus' buttons
    // (their picture stretched to that height, not grown with the width), so
    // that the panel in the middle of the window ends above the player's name
    // line at the bottom right; "song_name" names the music playing.
    auto pauseButtons = [](const char* left, const char* right)
    {
        const std::string size = "width=\"0.46\" height=\"0.055\" stretch=\"1\"";
        return L::Row(L::Cell("<layout direction=\"horizontal\" spread=\"yes\" borderLeft=\"0.03\" "
                              "borderRight=\"0.03\">" +
                              L::Button(left, "button", size) + L::Button(right, "button", size) +
                              "</layout>"));
    };
    file.elements +=
        L::Dialog("race_paused", "0.52",
                  L::TextRow("title", L::Title) + L::TextRow("song_name", "halign=\"center\"") + L::Spacer() +
                      pauseButtons("resume", "restart") + L::Spacer("0.01") + pauseButtons("replay", "game"));
    file.elements += L::Dialog("race_disqualified", "0.7",
                               L::TextRow("title", L::Title) + L::Spacer() +
                                   L::ButtonRow({"replay", "restart", "game"}, "0.27"));
    // The replay's buttons, at the left bottom: "pause" says "play" while
    // the replay stands still.
    file.elements += L::Dialog("replay", "0.7", L::ButtonRow({"pause", "replay", "game"}, "0.27"));
    for (const char* id : {"race_badperformance", "race_paused", "race_disqualified", "replay"})
        texts.Dialog(id);

    texts.Add("race_badperformance_title", "Your computer is too slow", "Dein Computer ist zu langsam");
    texts.Add(
        "race_badperformance_message",
        "The race cannot run smoothly on this machine.<br/>Lower the graphics settings in the options and "
        "try "
        "again.",
        "Das Rennen läuft auf diesem Rechner nicht flüssig.<br/>Verringere die Grafikeinstellungen in den "
        "Optionen und versuche es noch einmal.");
    texts.Add("race_badperformance_menu", "Back to menu", "Zurück zum Menü");
    texts.Add("race_paused_title", "Paused", "Pause");
    texts.Same("race_paused_song_name");
    texts.Add("race_paused_game", "Start menu", "Startmenü");
    // The reason of a run's end; the live race names the end of the online
    // time in its place when that was the reason.
    texts.Add("race_disqualified_title", "Gate missed: disqualified!", "Tor verpasst: disqualifiziert!");
    texts.Add("race_disqualified_game", "Start menu", "Startmenü");
    texts.Add("replay_pause", "Pause", "Anhalten");
    texts.Add("replay_play", "Play", "Abspielen");
    texts.Add("replay_game", "Start menu", "Startmenü");

    // The messages of the live race's boxes.
    texts.Add("message_newgame", "Announcing the race to the server...",
              "Das Rennen wird beim Server angemeldet...");
    texts.Add("message_getfriends", "Asking the server for your friends...",
              "Deine Freunde werden abgefragt...");
    texts.Add("message_getghost", "Fetching the ghost...", "Der Geist wird geladen...");
    texts.Add("message_noghost", "No ghost was found for this choice.",
              "Für diese Auswahl gibt es keinen Geist.");
    texts.Add("message_notfinished", "This run did not reach the finish.",
              "Dieser Lauf hat das Ziel nicht erreicht.");
    texts.Add("message_nomusikfiles", "No music files were found.", "Es wurden keine Musikdateien gefunden.");
    texts.Add("message_video_failed", "The video could not be saved.",
              "Das Video konnte nicht gespeichert werden.");

    // A saved video names its file; watching a video's ghosts tells where
    // the replay's buttons are.
    texts.Add("message_video_saved", "The video [videoname]<br/>was saved in [videofolder].",
              "Das Video [videoname]<br/>wurde in [videofolder] gespeichert.");
    file.elements += L::Dialog("replay_hint", "0.55", L::TextRow("message", "halign=\"center\""));
    texts.Dialog("replay_hint");
    texts.Add("replay_hint_message", "Esc: pause and the replay's buttons",
              "Esc: Pause und die Knöpfe der Wiedergabe");
}

} // namespace DemoData
