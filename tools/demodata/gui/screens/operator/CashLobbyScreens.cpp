/*
 * Builds the cash game's start menu as three dialogs, one for each tab, and a fourth dialog with
 * the details of a match. Small functions return pieces of XML: the content functions fill the
 * middle of a tab, TabDialog wraps the frame around it, and Filled turns a pattern into rows that
 * differ only in a name. AddTo joins the pieces, then runs through Tabs to define each tab and to
 * give it its own copy of the frame's texts. The texts of the single tabs and of the match follow
 * in one long list. Ids link it all, so a name used in a layout must come back unchanged in the
 * text keys.
 */
#include "tools/demodata/gui/screens/operator/CashLobbyScreens.h"

#include "tools/demodata/run/ServerSeed.h"

#include <string>
#include <vector>

namespace DemoData
{

namespace
{

// These words serve as the end of a dialog's id, as the id of a tab button and as the key of that
// button's caption in FrameTexts. A new tab needs an entry here, a button in TabDialog, a caption
// and its own TabDialog call in AddTo.
const char* const Tabs[] = {"ski", "lobby", "help"};

// The frame every tab shares: the title, the tab buttons, the balance and
// the stakes on top, the buttons that start a game and leave at the bottom.
// The tab's content takes a row of one height in every tab (the lobby's,
// the highest), so that the panel and its buttons stay put when the tab
// changes.
std::string TabDialog(const std::string& tab, const std::string& content)
{
    // The tab's name completes the dialog's id: "ski" gives "startmenu_cash_ski". The content
    // lands inside a cell of the row that is 0.53 high, so a content function has to return
    // complete rows. Cells of a row add up to 1, which is why the third tab button gets 0.334
    // beside two of 0.333. A raw string ends at the first closing bracket followed by a quote, so
    // that pair must not occur within the XML.
    return R"(  <dialog id="startmenu_cash_)" + tab + R"(" width="0.7">
    <img src="textback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr>
      <td width="0.333"><layout halign="center"><radio id="ski" group="tab" width="0.22" height="0.05"/></layout></td>
      <td width="0.333"><layout halign="center"><radio id="lobby" group="tab" width="0.22" height="0.05"/></layout></td>
      <td width="0.334"><layout halign="center"><radio id="help" group="tab" width="0.22" height="0.05"/></layout></td>
    </tr>
    <tr>
      <td width="0.45"><p id="balance_label" halign="right"/></td>
      <td width="0.02"/>
      <td width="0.53"><p id="balance_value" halign="left" color="green"/></td>
    </tr>
    <tr>
      <td width="0.45"><p id="ante_label" halign="right" valign="center" height="0.04"/></td>
      <td width="0.02"/>
      <td width="0.17"><layout halign="center"><radio id="ante0" group="ante" width="0.15" height="0.04"/></layout></td>
      <td width="0.17"><layout halign="center"><radio id="ante1" group="ante" width="0.15" height="0.04"/></layout></td>
      <td width="0.17"><layout halign="center"><radio id="ante2" group="ante" width="0.15" height="0.04"/></layout></td>
      <td width="0.02"/>
    </tr>
    <tr height="0.53"><td>
)" + content +
           R"(    </td></tr>
    <tr>
      <td width="0.28"><layout halign="center"><button id="race" width="0.86" height="0.05" stretch="1"/></layout></td>
      <td width="0.44"><layout halign="center"><button id="challenge" width="0.86" height="0.05" stretch="1"/></layout></td>
      <td width="0.28"><layout halign="center"><button id="menu" width="0.86" height="0.05" default="back" stretch="1"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
)";
}

// The pattern with every "@" replaced by the name.
std::string Filled(const std::string& pattern, const std::string& name)
{
    // The result is built in a new string, so the pattern itself stays as it was and an inserted
    // name is not searched for "@" again.
    std::string out;
    // With the name "grip", the pattern "@_label" becomes "grip_label". The single character is
    // made into a string because both branches of the choice need a common type.
    for (char c : pattern)
        out += c == '@' ? name : std::string(1, c);
    // A pattern without "@" comes back unchanged, and an empty one gives an empty string.
    return out;
}

// One ski property: its caption, a step down, its number field, a step up
// and its slider. The steps carry their signs as pictures: the cash start
// menu gives them no text.
std::string PropertyRow(const std::string& property, int value)
{
    // For "grip" and 50 the row holds grip_label, grip_minus, grip, grip_plus and grip_slide, with
    // the slider at 50. The raw string stops right after the opening quote of the slider's value;
    // the number is joined on outside Filled, and the next string begins with the closing quote.
    // The value should lie within the slider's 0 to 100, which is not checked here. The six cells
    // add up to the full width: 0.2 + 0.08 + 0.12 + 0.08 + 0.48 + 0.04 = 1.
    return Filled(R"(    <tr>
      <td width="0.2"><p id="@_label" halign="right"/></td>
      <td width="0.08"><layout halign="center"><button id="@_minus" width="0.06" height="0.04" src="sign_minus"/></layout></td>
      <td width="0.12"><layout halign="center"><input id="@" width="0.1" height="0.04" type="number" size="3"/></layout></td>
      <td width="0.08"><layout halign="center"><button id="@_plus" width="0.06" height="0.04" src="sign_plus"/></layout></td>
      <td width="0.48"><img src="textfield" stretch="height"/><slider id="@_slide" width="0.95" height="0.04" min="0" max="100" step="1" value=")",
                  property) +
           std::to_string(value) + R"("/></td>
      <td width="0.04"/>
    </tr>
)";
}

// The upper row shows the ski on the left and the presets on the right. The three property rows
// and the line with the sum of their points follow below.
std::string SkiContent()
{
    // The presets are put together first because they are rows nested within the right-hand cell,
    // in the middle of the string returned below.
    std::string presets;
    // Gives preset0 to preset3. Their captions are written out one by one in AddTo, so another
    // preset needs another text there.
    for (int i = 0; i < 4; ++i)
        presets += R"(        <tr><td><layout halign="center"><radio id="preset)" + std::to_string(i) +
                   R"(" group="preset" width="0.3" height="0.04"/></layout></td></tr>
)";
    // The starting values 35, 50 and 15 make 100, in step with the texts "100%" for the sum and
    // "100" for the maximum. The same three numbers stand again as the texts of the number fields
    // in AddTo; if one place changes alone, a field and its slider start out different.
    return R"(    <tr>
      <td width="0.5"><model id="ski" width="1" height="0.5"/></td>
      <td width="0.5">
)" + presets +
           R"(      </td>
    </tr>
)" + PropertyRow("carve", 35) +
           PropertyRow("grip", 50) + PropertyRow("speed", 15) + R"(    <tr>
      <td width="0.45"><p id="points" halign="right"/></td>
      <td width="0.2"><p id="sum" halign="center"/></td>
      <td width="0.1"><p id="max_title" halign="center"/></td>
      <td width="0.25"><p id="max" halign="left"/></td>
    </tr>
)";
}

// Account figures come first, then the line for an empty list, the match buttons and the deposit
// button. The layout holds both the empty-list line and the buttons, so it does not itself choose
// between them.
std::string LobbyContent()
{
    // Collected beforehand so that the rows can be set between the empty-list line and the deposit
    // button.
    std::string matches;
    // Gives match0 to match4, each two lines high, with one text apiece in AddTo. The lobby sets
    // the height of the content row in TabDialog, so more buttons call for a look at the 0.53
    // there as well.
    for (int i = 0; i < 5; ++i)
        matches += R"(    <tr><td><layout halign="center"><button id="match)" + std::to_string(i) +
                   R"(" width="0.85" height="0.07" lines="2"/></layout></td></tr>
)";
    // The two label rows split their width as the balance row of the frame does, 0.45, 0.02 and
    // 0.53, so that their values line up below the balance.
    return R"(    <tr>
      <td width="0.45"><p id="toptime_label" halign="right"/></td>
      <td width="0.02"/>
      <td width="0.53"><p id="toptime_value" halign="left"/></td>
    </tr>
    <tr>
      <td width="0.45"><p id="challenger_label" halign="right"/></td>
      <td width="0.02"/>
      <td width="0.53"><p id="challenger_value" halign="left"/></td>
    </tr>
    <tr><td><p id="nogames" halign="center" lines="2"/></td></tr>
)" + matches +
           R"(    <tr><td><layout halign="center"><button id="deposit" width="0.22" height="0.05"/></layout></td></tr>
)";
}

// The help is a single paragraph, and its row breaks come from the text itself.
std::string HelpContent()
{
    // The paragraph has room for 14 lines. The long help text in AddTo brings its own breaks and
    // grows with translation, so a longer wording has to be tried against this number in both
    // languages.
    return R"(    <tr><td><p id="message" halign="left" lines="14" border="0.05"/></td></tr>
)";
}

// A label and a value of the match details.
std::string DetailRow(const std::string& field)
{
    // A field gives two ids: "date" becomes "date_label" for the caption and plain "date" for the
    // value. Both have a text under "startmenu_cash_match_" in AddTo.
    return Filled(R"(    <tr>
      <td width="0.4"><p id="@_label" halign="right"/></td>
      <td width="0.03"/>
      <td width="0.57"><p id="@" halign="left"/></td>
    </tr>
)",
                  field);
}

// Stands apart from the tabs: it has its own background and buttons and does not go through
// TabDialog, so a change to the shared frame does not reach it.
std::string MatchDialog()
{
    // The stake has no label cell and is centred between the game's id and the profit, so its text
    // carries the caption within it, "Stake: -". The table below repeats the widths 0.05, 0.4,
    // 0.25, 0.25 and 0.05 in its heading and both player rows; they must stay equal for the
    // columns to line up. The player's name and the opponent's take different colours, "player"
    // and "ghost".
    return R"(  <dialog id="startmenu_cash_match" width="0.7">
    <img src="boxback" stretch="deform"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
)" + DetailRow("state") +
           DetailRow("date") + DetailRow("matchid") + R"(    <tr><td><p id="ante" halign="center"/></td></tr>
)" + DetailRow("profit") +
           R"(    <tr>
      <td width="0.05"/>
      <td width="0.4"><p id="player_label" halign="left"/></td>
      <td width="0.25"><p id="time_label" halign="right"/></td>
      <td width="0.25"><p id="crashes_label" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr>
      <td width="0.05"/>
      <td width="0.4"><p id="me_name" halign="left" color="player"/></td>
      <td width="0.25"><p id="me_time" halign="right"/></td>
      <td width="0.25"><p id="me_crashes" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr>
      <td width="0.05"/>
      <td width="0.4"><p id="opponent_name" halign="left" color="ghost"/></td>
      <td width="0.25"><p id="opponent_time" halign="right"/></td>
      <td width="0.25"><p id="opponent_crashes" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="replay" width="0.3" height="0.05" default="okay"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="back" width="0.22" height="0.05" default="back"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
)";
}

// The texts of what every tab shows, looked up as "startmenu_cash_" + tab +
// "_" + element.
const ScreenText FrameTexts[] = {
    {"title", "Cash game", "Geldspiel"},
    {"ski", "Skis", "Ski"},
    {"lobby", "Lobby", ""},
    {"help", "Help", "Hilfe"},
    {"balance_label", "Balance:", "Kontostand:"},
    {"balance_value", "-", ""},
    {"ante_label", "Stake:", "Einsatz:"},
    {"ante0", "-", ""},
    {"ante1", "-", ""},
    {"ante2", "-", ""},
    {"race", "Race", "Rennen"},
    {"challenge", "Challenge", "Herausforderung"},
    {"menu", "Menu", "Menü"},
};

} // namespace

// Adds to the end of the three lists and removes nothing, so it is meant to run once for a file; a
// second run would repeat every entry.
void CashLobbyScreens::AddTo(ScreenFile& file)
{
    // The tab names are written out here because each goes with a different content function. They
    // have to be the same words as in Tabs, or the loop below would define a dialog that has no
    // layout.
    file.elements += TabDialog("ski", SkiContent()) + TabDialog("lobby", LobbyContent()) +
                     TabDialog("help", HelpContent()) + MatchDialog();
    // One pass for each tab adds a definition and the 13 frame texts, 39 texts in the end.
    for (const char* tab : Tabs)
    {
        // Must come out equal to the id TabDialog writes, for example "startmenu_cash_lobby".
        const std::string dialog = std::string("startmenu_cash_") + tab;
        // The id is the full dialog name, not the short word of the tab.
        file.definitions.push_back({dialog, "dialog", ScreenKind::Dialog});
        // The frame's elements have the same ids in every tab but a different dialog in front, so
        // the texts are entered once per tab: "balance_label" becomes
        // "startmenu_cash_ski_balance_label", then the same with "lobby" and "help". Changing a
        // caption in FrameTexts changes it in all three.
        for (const ScreenText& text : FrameTexts)
            file.texts.push_back({dialog + "_" + text.id, text.en, text.de});
    }
    // The match dialog is no tab, so it is defined outside the loop and receives none of the frame
    // texts.
    file.definitions.push_back({"startmenu_cash_match", "dialog", ScreenKind::Dialog});
    // The help tells how fast the seeded opponents ski.
    const std::string fastest = std::to_string(ServerSeed::CashOpponentFastest / 1000);
    // Dividing by 1000 turns the constant into the seconds the help speaks of; 45000 would read as
    // 45. Taking the numbers from ServerSeed keeps the text in step when the opponents' times are
    // changed there.
    const std::string slowest = std::to_string(ServerSeed::CashOpponentSlowest / 1000);
    // "startmenu_cash_race" and "startmenu_cash_challenge" carry no tab name and are separate from
    // the captions in FrameTexts, though the words are the same, so a new wording belongs in both
    // places. The keys "startmenu_cash_match_line" and "startmenu_cash_match_line_id" look like
    // elements of the match dialog, which has none of that name; they are words for a match's line
    // in the list. In the help texts, neighbouring literals merge into one before the two numbers
    // are joined in.
    const std::vector<ScreenText> texts = {
        // The texts the tabs take for their buttons and messages.
        {"startmenu_cash_race", "Race", "Rennen"},
        {"startmenu_cash_challenge", "Challenge", "Herausforderung"},
        {"message_cash_nogames", "You have not played a cash game yet.",
         "Du hast noch kein Geldspiel gespielt."},
        {"message_cash_help",
         "Choose your stake, then start a race or a challenge: the server looks for an opponent.<br/>"
         "You ski against the opponent's recorded run. Press the accelerate key to start, and reach the "
         "finish before your online time runs out.<br/>"
         "The faster run wins; a run that does not reach the finish loses.<br/>"
         "The lobby lists your recent games; open one to watch its replay.<br/>"
         "In this demo the server offers its three waiting players in turn. Each of them skis the course "
         "cleanly but carefully, in " +
             fastest + " to " + slowest + " seconds: a clean run from the keyboard beats them.",
         "Wähle deinen Einsatz und starte ein Rennen oder eine Herausforderung: Der Server sucht einen "
         "Gegner.<br/>"
         "Du fährst gegen die aufgezeichnete Fahrt deines Gegners. Mit der Beschleunigungstaste geht es los; "
         "erreiche das Ziel, bevor deine Online-Zeit abläuft.<br/>"
         "Die schnellere Fahrt gewinnt, wer das Ziel nicht erreicht, verliert.<br/>"
         "Die Lobby zeigt deine letzten Spiele; öffne eines, um seine Wiederholung anzusehen.<br/>"
         "In dieser Demo bietet der Server seine drei wartenden Spieler der Reihe nach an. Jeder von ihnen "
         "fährt die Strecke sauber, aber vorsichtig, in " +
             fastest + " bis " + slowest + " Sekunden: Eine saubere Fahrt mit der Tastatur schlägt sie."},
        // The ski tab.
        {"startmenu_cash_ski_preset0", "Carver", ""},
        {"startmenu_cash_ski_preset1", "All-round", "Allround"},
        {"startmenu_cash_ski_preset2", "Speed", "Tempo"},
        {"startmenu_cash_ski_preset3", "Custom", "Eigene"},
        {"startmenu_cash_ski_carve_label", "Carve", "Kanten"},
        {"startmenu_cash_ski_grip_label", "Grip", "Griff"},
        {"startmenu_cash_ski_speed_label", "Speed", "Tempo"},
        {"startmenu_cash_ski_carve", "35", ""},
        {"startmenu_cash_ski_grip", "50", ""},
        {"startmenu_cash_ski_speed", "15", ""},
        {"startmenu_cash_ski_carve_minus", "", ""},
        {"startmenu_cash_ski_carve_plus", "", ""},
        {"startmenu_cash_ski_grip_minus", "", ""},
        {"startmenu_cash_ski_grip_plus", "", ""},
        {"startmenu_cash_ski_speed_minus", "", ""},
        {"startmenu_cash_ski_speed_plus", "", ""},
        {"startmenu_cash_ski_carve_slide", "", ""},
        {"startmenu_cash_ski_grip_slide", "", ""},
        {"startmenu_cash_ski_speed_slide", "", ""},
        {"startmenu_cash_ski_points", "Points to share:", "Zu verteilende Punkte:"},
        {"startmenu_cash_ski_sum", "100%", ""},
        {"startmenu_cash_ski_max_title", "of", "von"},
        {"startmenu_cash_ski_max", "100", ""},
        // The lobby tab.
        {"startmenu_cash_lobby_toptime_label", "Top time:", "Bestzeit:"},
        {"startmenu_cash_lobby_toptime_value", "-:--.---", ""},
        {"startmenu_cash_lobby_challenger_label", "Challengers:", "Herausforderer:"},
        {"startmenu_cash_lobby_challenger_value", "-:--.--- - -:--.---", ""},
        {"startmenu_cash_lobby_nogames", "No games yet.", "Noch keine Spiele."},
        {"startmenu_cash_lobby_match0", "-", ""},
        {"startmenu_cash_lobby_match1", "-", ""},
        {"startmenu_cash_lobby_match2", "-", ""},
        {"startmenu_cash_lobby_match3", "-", ""},
        {"startmenu_cash_lobby_match4", "-", ""},
        {"startmenu_cash_lobby_deposit", "Deposit", "Einzahlen"},
        // A match's line: these words, its stake, its state and its id.
        {"startmenu_cash_match_line", "Game for", "Spiel um"},
        {"startmenu_cash_match_line_id", "ID", ""},
        // The help tab.
        {"startmenu_cash_help_message", "How cash games work.", "So funktionieren Geldspiele."},
        // The match details.
        {"startmenu_cash_match_title", "Game", "Spiel"},
        {"startmenu_cash_match_state_label", "State:", "Stand:"},
        {"startmenu_cash_match_date_label", "Date:", "Datum:"},
        {"startmenu_cash_match_matchid_label", "Game ID:", "Spiel-ID:"},
        {"startmenu_cash_match_profit_label", "Profit:", "Gewinn:"},
        {"startmenu_cash_match_player_label", "Player", "Spieler"},
        {"startmenu_cash_match_time_label", "Time", "Zeit"},
        {"startmenu_cash_match_crashes_label", "Falls", "Stürze"},
        {"startmenu_cash_match_state", "-", ""},
        {"startmenu_cash_match_date", "-", ""},
        {"startmenu_cash_match_matchid", "-", ""},
        {"startmenu_cash_match_ante", "Stake: -", "Einsatz: -"},
        {"startmenu_cash_match_profit", "-", ""},
        {"startmenu_cash_match_me_name", "-", ""},
        {"startmenu_cash_match_me_time", "-:--.---", ""},
        {"startmenu_cash_match_me_crashes", "0", ""},
        {"startmenu_cash_match_opponent_name", "-", ""},
        {"startmenu_cash_match_opponent_time", "-:--.---", ""},
        {"startmenu_cash_match_opponent_crashes", "0", ""},
    };
    // The entries are copied to the end, behind the frame texts of the three tabs.
    file.texts.insert(file.texts.end(), texts.begin(), texts.end());
}

} // namespace DemoData
