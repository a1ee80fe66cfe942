#include "tools/demodata/gui/screens/CommonScreens.h"

#include "tools/demodata/gui/screens/common/KeyNameTexts.h"
#include "tools/demodata/gui/screens/common/StartupTexts.h"

namespace DemoData
{

namespace
{

// The loading screen's layout and the box its hints open in (the hint is
// the text "hint" of the box); the boxes every area opens: the one-message
// box without buttons, the message box, the waiting and network error box
// with its retrying sibling and the box of a server's message; and the
// developer's HUD of the visible ad placements. The boxes hide what lies
// beneath them ("boxback"): their text must not mix with the page's. The
// one-message box is centred over the key bindings when it asks for a key:
// as wide as that page and four of its rows high, it covers those rows
// whole, so that no word or key of a row sticks out beside it. The message
// box, which tells there which actions a key also serves, is as wide and
// six rows high while its message takes at most two lines.
const char* const CommonLayouts = R"(  <layout id="loading" border="0.02" spacing="0.01"/>
  <hud id="loading_hint" width="0.6" aspect="4">
    <tr><td><p id="hint" halign="center"/></td></tr>
  </hud>
  <dialog id="monolog" width="0.72">
    <img src="boxback" stretch="deform"/>
    <tr height="0.2"><td><layout border="0.06" halign="center" valign="center">
      <p id="message" halign="center"/>
    </layout></td></tr>
  </dialog>
  <dialog id="messagebox" width="0.72">
    <img src="boxback" stretch="deform"/>
    <tr height="0.2"><td><layout border="0.03" spacing="0.015" halign="center">
      <p id="title" halign="center" scale="1.15" shadow="shadow"/>
      <p id="message" halign="center"/>
    </layout></td></tr>
    <tr height="0.1"><td><layout border="0.015" halign="center">
      <button id="okay" width="0.3" aspect="4" default="all"/>
    </layout></td></tr>
  </dialog>
  <dialog id="networkbox" width="0.5">
    <img src="boxback" stretch="deform"/>
    <tr><td><layout border="0.06" spacing="0.02" halign="center">
      <p id="title" halign="center" scale="1.15" shadow="shadow"/>
      <p id="message" halign="center"/>
    </layout></td></tr>
    <tr><td><layout border="0.04" halign="center">
      <button id="cancel" width="0.3" aspect="4" default="back"/>
    </layout></td></tr>
  </dialog>
  <dialog id="networkbox_retry" width="0.5">
    <img src="boxback" stretch="deform"/>
    <tr><td><layout border="0.06" spacing="0.02" halign="center">
      <p id="title" halign="center" scale="1.15" shadow="shadow"/>
      <p id="message" halign="center"/>
    </layout></td></tr>
    <tr><td><layout border="0.04" spacing="0.04" direction="horizontal" halign="center">
      <button id="retry" width="0.25" aspect="4" default="okay" right="cancel" tab="cancel"/>
      <button id="cancel" width="0.25" aspect="4" default="back" left="retry" tab="retry"/>
    </layout></td></tr>
  </dialog>
  <dialog id="ad_messagebox" width="0.6">
    <img src="boxback" stretch="deform"/>
    <tr><td><layout border="0.05" spacing="0.02" halign="center">
      <p id="title" halign="center" scale="1.15" shadow="shadow"/>
      <p id="message" halign="center"/>
    </layout></td></tr>
    <tr><td><layout border="0.04" spacing="0.04" direction="horizontal" halign="center">
      <button id="okay" width="0.25" aspect="4" default="okay" right="cancel" tab="cancel"/>
      <button id="cancel" width="0.25" aspect="4" default="back" left="okay" tab="okay"/>
    </layout></td></tr>
  </dialog>
  <hud id="gui_debug" width="0.5">
    <tr><td><layout border="0.01">
      <p id="out" scale="0.6" color="green"/>
    </layout></td></tr>
  </hud>
)";

// What a button says by its id wherever its dialog has no text of its own.
const ScreenText ButtonLabels[] = {
    {"dialog_okay", "OK", ""},
    {"dialog_cancel", "Cancel", "Abbrechen"},
    {"dialog_back", "Back", "Zurück"},
    {"dialog_yes", "Yes", "Ja"},
    {"dialog_no", "No", "Nein"},
    {"dialog_close", "Close", "Schließen"},
    {"dialog_retry", "Try again", "Nochmal"},
    {"dialog_next", "Next", "Weiter"},
    {"dialog_prev", "Previous", "Vorherige"},
    {"dialog_exit", "Exit", "Verlassen"},
    {"dialog_continue", "Continue", "Fortfahren"},
    {"dialog_start", "Start", "Starten"},
    {"dialog_reset", "Reset", "Zurücksetzen"},
    {"dialog_delete", "Delete", "Löschen"},
    {"dialog_add", "Add", "Hinzufügen"},
    {"dialog_edit", "Edit", "Bearbeiten"},
    // Short enough for the narrow buttons beside a paged text at any size,
    // so that neither is broken and shrunk.
    {"dialog_page_up", "Previous", "Vorige"},
    {"dialog_page_down", "Next", "Nächste"},
    {"dialog_send", "Send", "Senden"},
    {"dialog_restart", "Restart", "Neustart"},
    {"dialog_resume", "Resume", "Fortsetzen"},
    {"dialog_update", "Update", "Aktualisieren"},
    {"dialog_wait", "Wait", "Warten"},
    {"dialog_player", "Player", "Spieler"},
    {"dialog_lobby", "Lobby", ""},
    {"dialog_challenge", "Challenge", "Herausforderung"},
    {"dialog_giveup", "Give up", "Aufgeben"},
    {"dialog_ante", "Ante", "Einsatz"},
    {"dialog_help", "Help", "Hilfe"},
    {"dialog_options", "Options", "Optionen"},
    {"dialog_quit", "Quit", "Beenden"},
    {"dialog_save", "Save", "Speichern"},
    {"dialog_login", "Log in", "Anmelden"},
    {"dialog_logout", "Log out", "Abmelden"},
    {"dialog_register", "Register", "Registrieren"},
    {"dialog_replay", "Replay", "Wiederholung"},
    {"dialog_watch", "Watch", "Ansehen"},
    {"dialog_record", "Record", "Aufnehmen"},
};

// The boxes' own texts: titles, and the messages the states give them
// (empty until a state sets one).
const ScreenText BoxTexts[] = {
    {"loading_hint_hint", "", ""},
    {"monolog_message", "", ""},
    {"messagebox_title", "Note", "Hinweis"},
    {"messagebox_message", "", ""},
    {"networkbox_title", "Server", ""},
    {"networkbox_message", "", ""},
    {"networkbox_retry_title", "Connection", "Verbindung"},
    {"networkbox_retry_message", "", ""},
    {"ad_messagebox_title", "Message", "Nachricht"},
    {"ad_messagebox_message", "", ""},
    {"gui_debug_out", "", ""},
};

// The messages of several areas.
const ScreenText SharedMessages[] = {
    {"message_network_retry", "The server does not answer.<br/>Try again?",
     "Der Server antwortet nicht.<br/>Noch einmal versuchen?"},
    {"message_network_error", "The connection to the server failed.<br/>Please try again later.",
     "Die Verbindung zum Server ist fehlgeschlagen.<br/>Bitte versuche es später noch einmal."},
    {"message_passed_timeout", "Time is up: the online window of this race has closed.",
     "Die Zeit ist abgelaufen: das Online-Fenster dieses Rennens ist geschlossen."},
    {"message_sendgame", "Sending your run to the server...", "Dein Lauf wird an den Server gesendet..."},
    {"message_cash_connecting", "Connecting to the game server...",
     "Verbindung zum Spielserver wird aufgebaut..."},
    // Why the menus' online roads are off: a page's line "offline".
    {"message_offline_noserver", "You play offline: the online games need a server.",
     "Du spielst offline: Für die Onlinespiele braucht es einen Server."},
    {"message_offline", "No server answers: the online games are off until one does.",
     "Kein Server antwortet: Die Onlinespiele bleiben aus, bis einer antwortet."},
    {"message_offline_gameserver", "The game server does not answer: its games are off until it does.",
     "Der Spielserver antwortet nicht: Seine Spiele bleiben aus, bis er antwortet."},
    {"message_offline_cashserver", "The cash-game server does not answer: Cash game is off until it does.",
     "Der Geldspiel-Server antwortet nicht: Das Geldspiel bleibt aus, bis er antwortet."},
};

// The labels the texts' tokens stand for: the track's facts, its weather
// and last year's winner.
const ScreenText TokenTexts[] = {
    {"track_start", "Start", ""},
    {"track_goal", "Finish", "Ziel"},
    {"track_length", "Length", "Länge"},
    {"track_incline", "Incline", "Gefälle"},
    {"track_lastyear", "Last year", "Vorjahr"},
    {"dialog_winner", "Winner", "Sieger"},
    {"track_weather", "Weather", "Wetter"},
    {"track_sun", "Sunny", "Sonnig"},
    {"track_snow", "Snowfall", "Schneefall"},
    {"track_ice", "Icy", "Vereist"},
};

template <std::size_t N>
void Append(std::vector<ScreenText>& to, const ScreenText (&texts)[N])
{
    to.insert(to.end(), texts, texts + N);
}

} // namespace

ScreenFile CommonScreens::File()
{
    ScreenFile file;
    file.name = "gui/common.xml";
    file.elements = CommonLayouts;
    file.definitions = {
        {"loading", "layout", ScreenKind::Element},
        {"loading_hint", "hud", ScreenKind::Hud},
        {"monolog", "dialog", ScreenKind::Dialog},
        // A plain dialog, not the kind "messagebox": the states that open
        // it handle its "okay" themselves.
        {"messagebox", "dialog", ScreenKind::Dialog},
        {"networkbox", "dialog", ScreenKind::Dialog},
        {"networkbox_retry", "dialog", ScreenKind::Dialog},
        {"ad_messagebox", "dialog", ScreenKind::Dialog},
        {"gui_debug", "hud", ScreenKind::Hud},
    };
    Append(file.texts, ButtonLabels);
    Append(file.texts, BoxTexts);
    Append(file.texts, SharedMessages);
    Append(file.texts, TokenTexts);
    const std::vector<ScreenText> startup = StartupTexts::Texts();
    file.texts.insert(file.texts.end(), startup.begin(), startup.end());
    const std::vector<ScreenText> keys = KeyNameTexts::Texts();
    file.texts.insert(file.texts.end(), keys.begin(), keys.end());
    return file;
}

} // namespace DemoData
