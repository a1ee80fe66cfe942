/*
 * Adds the main menu and the pages and boxes around it to the menu area's ScreenFile: the play
 * menu, the help, the credits and two forms of the quit question. Each page appears three times,
 * as XML, as a definition to open by id and as a group of texts with the page's id in front. The
 * game's states find pages and elements by these ids, so the three lists have to change together.
 * Nothing is replaced in the file passed in; everything is appended after what is already there.
 */
#include "tools/demodata/gui/screens/menu/MainMenuScreens.h"

namespace DemoData
{

void MainMenuScreens::Add(ScreenFile& file)
{
    // The main menu: the entries the main state handles by name, the web
    // site link and the version label that TV mode extends.
    file.elements += R"(  <dialog id="mainmenu" width="0.45">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout halign="center" border="0.05" spacing="0.015">
      <button id="play" width="0.8" height="0.06" stretch="1"/>
      <button id="cashgame" width="0.8" height="0.06" stretch="1"/>
      <button id="video" width="0.8" height="0.06" stretch="1"/>
      <button id="options" width="0.8" height="0.06" stretch="1"/>
      <button id="help" width="0.8" height="0.06" stretch="1"/>
      <button id="credits" width="0.8" height="0.06" stretch="1"/>
      <button id="exit" width="0.8" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout borderLeft="0.05" borderRight="0.05"><p id="offline" halign="center" scale="0.8" lines="2" height="0.06"/></layout></td></tr>
    <tr><td width="0.6"><a id="website" src="textfield_n" width="1" height="0.04" halign="left" stretch="1"/></td><td><p id="version" halign="right" scale="0.7"/></td></tr>
  </dialog>
  <dialog id="playmenu" width="0.45">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout halign="center" border="0.05" spacing="0.015">
      <button id="training" width="0.8" height="0.06" stretch="1"/>
      <button id="qualify" width="0.8" height="0.06" stretch="1"/>
      <button id="challenge" width="0.8" height="0.06" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout borderLeft="0.05" borderRight="0.05"><p id="offline" halign="center" scale="0.8" lines="2" height="0.06"/></layout></td></tr>
    <tr><td><layout halign="center" border="0.05">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="help" width="0.7">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message" lines="14" height="0.49"/></layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <radio id="page0" group="page" width="0.15" height="0.06" stretch="1"/>
      <radio id="page1" group="page" width="0.15" height="0.06" stretch="1"/>
      <radio id="page2" group="page" width="0.15" height="0.06" stretch="1"/>
      <radio id="page3" group="page" width="0.15" height="0.06" stretch="1"/>
      <button id="back" width="0.21" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="credits" width="0.6">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout halign="center" border="0.04"><p id="text" halign="center" lines="5" height="0.175"/></layout></td></tr>
    <tr><td><layout halign="center" border="0.04">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="exit" width="0.5">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message" halign="center"/></layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
      <button id="exit" width="0.4" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="ad_exit" width="0.6">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout halign="center" border="0.04" spacing="0.02">
      <a id="ad_exitbanner" src="ad_exitbanner_n" width="0.9" height="0.2" stretch="1"/>
      <p id="message" halign="center"/>
    </layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
      <button id="exit" width="0.4" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
    // One entry for each of the six dialogs above. "help", "credits" and "exit" are ids of dialogs
    // here and of buttons in the main menu as well; the texts stay apart because they carry the
    // dialog's id in front, so the help page's title is "help_title" and not a text of the main
    // menu's button. "exit" and "ad_exit" ask the same question with the same two buttons, the
    // second with a banner link above it, so a change to the buttons of one belongs in the other
    // too.
    file.definitions.insert(file.definitions.end(), {{"mainmenu", "dialog", ScreenKind::Dialog},
                                                     {"playmenu", "dialog", ScreenKind::Dialog},
                                                     {"help", "dialog", ScreenKind::Dialog},
                                                     {"credits", "dialog", ScreenKind::Dialog},
                                                     {"exit", "dialog", ScreenKind::Dialog},
                                                     {"ad_exit", "dialog", ScreenKind::Dialog}});
    // A help page's texts are numbered within the page from "msg0": the pages have 4, 3, 3 and 2
    // of them, and a new one takes the next number. The radio buttons' labels count from one, so
    // "help_page0" reads "1". A link's target is a text too, with "_href" after the link's id:
    // "ad_exit_ad_exitbanner_href" is dialog "ad_exit", element "ad_exitbanner" and the suffix.
    // Targets leave the German empty, so one address serves both languages. "message_updater"
    // belongs to none of the dialogs above. Line breaks inside a text are markup and pass through
    // unchanged.
    file.texts.insert(
        file.texts.end(),
        {
            {"mainmenu_title", "Main menu", "Hauptmenü"},
            {"mainmenu_play", "Play", "Spielen"},
            {"mainmenu_cashgame", "Cash game", "Geldspiel"},
            {"mainmenu_offline", "", ""},
            {"mainmenu_video", "Race video", "Rennvideo"},
            {"mainmenu_credits", "Credits", "Mitwirkende"},
            {"mainmenu_website", "Visit the web site", "Zur Webseite"},
            // The game server's site page stands in for the edition's site.
            {"mainmenu_website_href", "http://[gameserver]/site", ""},
            {"mainmenu_version", "Demo 1.0", ""},
            {"playmenu_title", "Play", "Spielen"},
            {"playmenu_training", "Training", "Training"},
            {"playmenu_qualify", "Qualifying", "Qualifikation"},
            {"playmenu_offline", "", ""},
            {"help_title", "Help", "Hilfe"},
            // The help state fills the message from the page's texts: the
            // message keeps room for fourteen lines, as the page is laid out
            // before any page's text is in.
            {"help_message", "", ""},
            {"help_page0", "1", ""},
            {"help_page1", "2", ""},
            {"help_page2", "3", ""},
            {"help_page3", "4", ""},
            {"help_page0_msg0", "Steering: the cursor keys left and right turn the skier.",
             "Steuerung: Mit den Pfeiltasten links und rechts lenkst du den Skifahrer."},
            {"help_page0_msg1", "Cursor up pushes off and speeds up, cursor down brakes.",
             "Pfeil nach oben stößt ab und beschleunigt, Pfeil nach unten bremst."},
            {"help_page0_msg2", "Space jumps; the right control key carves the turn.",
             "Die Leertaste springt, die rechte Steuerungstaste fährt die Kurve auf der Kante."},
            {"help_page0_msg3", "Every key can be changed under Options, Controls.",
             "Jede Taste lässt sich unter Optionen, Steuerung ändern."},
            {"help_page1_msg0", "Pass every gate: a missed gate ends the run, and it does not count.",
             "Fahre durch jedes Tor: ein verpasstes Tor beendet den Lauf, und er zählt nicht."},
            {"help_page1_msg1", "The checkpoints show how you stand against your best run.",
             "Die Zwischenzeiten zeigen, wie du im Vergleich zu deiner besten Fahrt liegst."},
            {"help_page1_msg2", "After a fall the skier gets up by itself; the clock keeps running.",
             "Nach einem Sturz steht der Skifahrer von selbst auf; die Uhr läuft weiter."},
            {"help_page2_msg0", "Training races are yours alone and need no connection.",
             "Trainingsrennen fährst du für dich allein, ohne Verbindung."},
            {"help_page2_msg1", "Qualifying and tournament runs are sent to the server and ranked.",
             "Qualifikations- und Turnierläufe gehen an den Server und kommen in die Rangliste."},
            {"help_page2_msg2", "For online races you need a registered player account.",
             "Für Onlinerennen brauchst du ein registriertes Spielerkonto."},
            {"help_page3_msg0",
             "Under Options you choose the player, the skier's look, the volumes and the keys.",
             "Unter Optionen wählst du den Spieler, das Aussehen des Skifahrers, die Lautstärke und die "
             "Tasten."},
            {"help_page3_msg1", "Several players can share this computer, each with a profile of their own.",
             "Mehrere Spieler können diesen Computer nutzen, jeder mit einem eigenen Profil."},
            {"credits_title", "Credits", "Mitwirkende"},
            {"credits_text",
             "Programming<br/>The demo team<br/><br/>Tracks and skier<br/>The demo team<br/><br/>"
             "Music and sound<br/>The demo team<br/><br/>Thanks for playing!",
             "Programmierung<br/>Das Demo-Team<br/><br/>Strecken und Skifahrer<br/>Das Demo-Team<br/><br/>"
             "Musik und Klang<br/>Das Demo-Team<br/><br/>Danke fürs Spielen!"},
            {"exit_title", "Quit", "Beenden"},
            {"exit_message", "Do you really want to quit the game?", "Willst du das Spiel wirklich beenden?"},
            {"ad_exit_title", "Quit", "Beenden"},
            {"ad_exit_message", "Do you really want to quit the game?",
             "Willst du das Spiel wirklich beenden?"},
            // The exit state points the banner at the edition's current one.
            {"ad_exit_ad_exitbanner", "", ""},
            {"ad_exit_ad_exitbanner_href", "https://example.org/ski-demo", ""},
            {"message_updater",
             "A new version of the game is needed to play online.<br/>Start the update now?",
             "Für das Onlinespiel wird eine neue Version des Spiels gebraucht.<br/>Jetzt aktualisieren?"},
        });
}

} // namespace DemoData
