/*
 * Adds the boxes that come up around a cash game, and the small stake display, to the screen file.
 * AddTo writes the layouts as one fixed block of XML, then the definitions that make them known by
 * id, then their English and German texts. Nothing is computed here, so the three lists agree only
 * as far as their ids are kept alike by hand. Most texts are found by the id of the box, an
 * underscore and the id of the element. Names, times and the stake start as dashes, because the
 * real values are known only once a game is under way.
 */
#include "tools/demodata/gui/screens/operator/CashBoxScreens.h"

namespace DemoData
{

// The account box and the activation box have the same build and differ in the id of their
// confirming button, "okay" or "activate", so code that handles one cannot simply be pointed at
// the other. In the question and account boxes the agreeing button has the default "okay" and the
// declining one "back". The pause box gives its two buttons no default, and the result box has a
// single button with the default "all". The cells of a result row add up to the full width: 0.05 +
// 0.1 + 0.5 + 0.3 + 0.05 = 1.
void CashBoxScreens::AddTo(ScreenFile& file)
{
    // The message of each box is set by the state that opens it; the links
    // carry the address they open as their "_href" text, which the states
    // replace with the address the server names. The boxes hide the race
    // beneath them. The stake stands at the
    // top right of the race, below the radar.
    file.elements += R"(  <dialog id="yesno" width="0.5">
    <img src="boxback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="4" border="0.05"/></td></tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="yes" width="0.22" height="0.05" default="okay"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="no" width="0.22" height="0.05" default="back"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
  <dialog id="cash_account_invalid" width="0.6">
    <img src="boxback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="4" border="0.05"/></td></tr>
    <tr><td><layout halign="center"><a id="url" width="0.8" height="0.04"/></layout></td></tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="okay" width="0.22" height="0.05" default="okay"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="cancel" width="0.22" height="0.05" default="back"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
  <dialog id="cash_activate" width="0.6">
    <img src="boxback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="4" border="0.05"/></td></tr>
    <tr><td><layout halign="center"><a id="url" width="0.8" height="0.04"/></layout></td></tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="activate" width="0.22" height="0.05" default="okay"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="cancel" width="0.22" height="0.05" default="back"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
  <dialog id="cash_paused" width="0.4">
    <img src="boxback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="2"/></td></tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="resume" width="0.22" height="0.05"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="giveup" width="0.22" height="0.05"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
  <dialog id="cash_result" width="0.6">
    <img src="boxback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="4" border="0.05"/></td></tr>
    <tr>
      <td width="0.05"/>
      <td width="0.1"><p id="rank0" halign="right" color="green"/></td>
      <td width="0.5"><p id="name0" halign="center"/></td>
      <td width="0.3"><p id="time0" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr>
      <td width="0.05"/>
      <td width="0.1"><p id="rank1" halign="right"/></td>
      <td width="0.5"><p id="name1" halign="center"/></td>
      <td width="0.3"><p id="time1" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr><td><layout halign="center"><button id="okay" width="0.22" height="0.05" default="all"/></layout></td></tr>
    <tr height="0.02"/>
  </dialog>
  <hud id="cash_ante" width="0.22">
    <tr height="0.27"/>
    <tr>
      <td><img src="textback" stretch="height"/>
        <tr>
          <td width="0.48"><p id="stake" halign="right"/></td>
          <td width="0.04"/>
          <td width="0.48"><p id="ante" halign="left" color="green"/></td>
        </tr>
      </td>
      <td width="0.07"/>
    </tr>
  </hud>
)";
    // The five boxes are dialogs, while the stake is a hud, both in its tag and in its kind. An id
    // here has to match the one in the layout letter for letter, as the compiler cannot notice a
    // difference between the two strings.
    file.definitions.insert(file.definitions.end(),
                            {
                                {"yesno", "dialog", ScreenKind::Dialog},
                                {"cash_account_invalid", "dialog", ScreenKind::Dialog},
                                {"cash_activate", "dialog", ScreenKind::Dialog},
                                {"cash_paused", "dialog", ScreenKind::Dialog},
                                {"cash_result", "dialog", ScreenKind::Dialog},
                                {"cash_ante", "hud", ScreenKind::Hud},
                            });
    // The result rows count from 0 and the ranks from 1, so "rank0" reads "1" and stands in the
    // green upper row, with "name0" and "time0" beside it. A link needs two entries: its visible
    // caption under its own key, and the address under the same key with "_href" at the end. The
    // answers of the opponent question are stored under "startup_" and not under "yesno_", so a
    // search for the box's id does not find them.
    file.texts.insert(
        file.texts.end(),
        {
            {"yesno_title", "Opponent found", "Gegner gefunden"},
            {"yesno_message", "Do you want to play this game?", "Möchtest du dieses Spiel spielen?"},
            // The opponent question's answers.
            {"startup_yes", "Yes", "Ja"},
            {"startup_no", "No", "Nein"},
            {"cash_account_invalid_title", "Your account", "Dein Konto"},
            {"cash_account_invalid_message", "Your account cannot take part in cash games at the moment.",
             "Dein Konto kann im Moment nicht an Geldspielen teilnehmen."},
            {"cash_account_invalid_url", "www.example.com", ""},
            {"cash_account_invalid_url_href", "http://www.example.com/", ""},
            {"cash_activate_title", "Activate your account", "Konto aktivieren"},
            {"cash_activate_message", "Your account is not activated yet.",
             "Dein Konto ist noch nicht aktiviert."},
            {"cash_activate_url", "www.example.com", ""},
            {"cash_activate_url_href", "http://www.example.com/activate", ""},
            {"cash_activate_activate", "Activate", "Aktivieren"},
            {"cash_paused_title", "Race paused", "Rennen angehalten"},
            {"cash_paused_message", "Your online time keeps running.", "Deine Online-Zeit läuft weiter."},
            {"cash_result_title", "Result", "Ergebnis"},
            {"cash_result_message", "The race is over.", "Das Rennen ist vorbei."},
            {"cash_result_rank0", "1", ""},
            {"cash_result_rank1", "2", ""},
            {"cash_result_name0", "-", ""},
            {"cash_result_name1", "-", ""},
            {"cash_result_time0", "-:--.---", ""},
            {"cash_result_time1", "-:--.---", ""},
            {"cash_ante_stake", "Stake:", "Einsatz:"},
            {"cash_ante_ante", "-", ""},
            {"message_cash_backonline", "The connection is back. The race goes on.",
             "Die Verbindung steht wieder. Das Rennen geht weiter."},
        });
}

} // namespace DemoData
