/*
 * Appends the options screens to the ScreenFile it is handed: markup to elements, one record per
 * screen to definitions, English and German wording to texts. The three parts meet only through
 * ids, so element "title" of screen "optionsmenu" pairs with the text "optionsmenu_title". The key
 * page is built by ControlDialog from the Bindings table, while the other screens are written out
 * as raw strings. Add walks the same table again for the key page's texts, which keeps rows and
 * labels in step. Nothing is cleared or checked for duplicates, so a second call would append
 * everything again.
 */
#include "tools/demodata/gui/screens/menu/OptionsScreens.h"

#include <string>

namespace DemoData
{

namespace
{

// The nine key bindings in binding order: the button's name, what its label
// calls the action in English and in German.
struct Binding
{
    // Has to begin with the four characters "key_": both loops cut them off with substr(4) to name
    // the label. A name shorter than four characters would make substr throw std::out_of_range.
    const char* button;
    // Becomes the second member of the label's text record, the place of the English wording
    // throughout the list in Add.
    const char* en;
    // Becomes the third member of the label's text record. Umlauts and ß stand here as plain
    // characters, so the compiler has to read this source in the encoding it is saved in.
    const char* de;
};

// A new line here is enough to give the key page another row and its two texts, since both loops
// take the array's own length. It also makes the dialog taller, so the 0.017 spacer row in
// ControlDialog has to be fitted again to keep the window's middle between two rows.
constexpr Binding Bindings[] = {
    {"key_left", "Steer left", "Links lenken"},
    {"key_right", "Steer right", "Rechts lenken"},
    {"key_accel", "Push off and speed up", "Abstoßen und beschleunigen"},
    {"key_break", "Brake", "Bremsen"},
    {"key_jump", "Jump", "Springen"},
    {"key_carve", "Carve", "Carven"},
    {"key_camera", "Change camera", "Kamera wechseln"},
    {"key_nexttrack", "Next music track", "Nächstes Musikstück"},
    {"key_prevtrack", "Previous music track", "Voriges Musikstück"},
};

// The key bindings' page: a row per binding, its label at the left and the
// button that shows the bound key and asks for a new one at the right.
std::string ControlDialog()
{
    // The labels keep a margin at the dialog's edge and room for the
    // longest German one before the key buttons. The room above the title
    // puts the window's middle between two rows, so that the centred box
    // asking for a key covers whole rows.
    std::string xml = R"(  <dialog id="optionscontrol" width="0.7">
    <tr height="0.017"/>
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
)";
    // Rows are appended in table order, between the title row already in the string and the button
    // row added by the return statement.
    for (const Binding& binding : Bindings)
    {
        // Copied into a std::string because substr and the joining with + below need one; two
        // plain character pointers cannot be added.
        const std::string button = binding.button;
        // For "key_left" this writes a paragraph with the id "label_left" and a button with the id
        // "key_left". Add forms its text ids from the same two names behind "optionscontrol_", so
        // a change to the pattern here has to be made there as well.
        xml += "    <tr><td width=\"0.55\"><layout borderLeft=\"0.06\"><p id=\"label_" + button.substr(4) +
               "\" valign=\"center\"/></layout></td><td><button id=\"" + button +
               "\" width=\"0.9\" height=\"0.05\" stretch=\"1\"/></td></tr>\n";
    }
    // Adds the last row and the closing dialog tag for the one opened in the first literal.
    // Without that tag the profile menu, which Add appends right after this string, would end up
    // inside the key page.
    return xml + R"(    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="reset" width="0.4" height="0.06" stretch="1"/>
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
}

} // namespace

// The right-hand side is joined into one string before it is appended, with ControlDialog's result
// between the sound page and the profile menu. Each volume slider runs from 0 to 1 in steps of
// 0.05, which gives 21 positions, and its id (global, avatar, effects, interface, music) returns
// in two texts: the slider's own and its label's. "profile_listitem" is a bare table row outside
// the dialogs, because it is a pattern for the rows of "list" and not a screen of its own.
void OptionsScreens::Add(ScreenFile& file)
{
    // The options menu; its "player" entry reads as the skier's volume
    // label (an alias set by the options state).
    file.elements += R"(  <dialog id="optionsmenu" width="0.45">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout halign="center" border="0.05" spacing="0.015">
      <button id="profiles" width="0.8" height="0.06" stretch="1"/>
      <button id="player" width="0.8" height="0.06" stretch="1"/>
      <button id="sound" width="0.8" height="0.06" stretch="1"/>
      <button id="control" width="0.8" height="0.06" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout halign="center" border="0.05">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <optionssoundmenu id="optionssound" width="0.55">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td width="0.45"><layout borderLeft="0.08" borderTop="0.04"><p id="label_global"/></layout></td>
      <td><tr height="0.01"/><tr><td width="0.05"/><td><img src="textfield" stretch="height"/><slider id="global" width="1" height="0.05" min="0" max="1" step="0.05"/></td><td width="0.08"/></tr></td></tr>
    <tr><td width="0.45"><layout borderLeft="0.08" borderTop="0.04"><p id="label_avatar"/></layout></td>
      <td><tr height="0.01"/><tr><td width="0.05"/><td><img src="textfield" stretch="height"/><slider id="avatar" width="1" height="0.05" min="0" max="1" step="0.05"/></td><td width="0.08"/></tr></td></tr>
    <tr><td width="0.45"><layout borderLeft="0.08" borderTop="0.04"><p id="label_effects"/></layout></td>
      <td><tr height="0.01"/><tr><td width="0.05"/><td><img src="textfield" stretch="height"/><slider id="effects" width="1" height="0.05" min="0" max="1" step="0.05"/></td><td width="0.08"/></tr></td></tr>
    <tr><td width="0.45"><layout borderLeft="0.08" borderTop="0.04"><p id="label_interface"/></layout></td>
      <td><tr height="0.01"/><tr><td width="0.05"/><td><img src="textfield" stretch="height"/><slider id="interface" width="1" height="0.05" min="0" max="1" step="0.05"/></td><td width="0.08"/></tr></td></tr>
    <tr><td width="0.45"><layout borderLeft="0.08" borderTop="0.04"><p id="label_music"/></layout></td>
      <td><tr height="0.01"/><tr><td width="0.05"/><td><img src="textfield" stretch="height"/><slider id="music" width="1" height="0.05" min="0" max="1" step="0.05"/></td><td width="0.08"/></tr></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="reset" width="0.42" height="0.06" stretch="1"/>
      <button id="back" width="0.42" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </optionssoundmenu>
)" + ControlDialog() +
                     // The profile list: the dialog kind fills "list" with one
                     // "profile_listitem" per profile of the page.
                     R"(  <profilemenu id="profilesmenu" width="0.75">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="active"/></layout></td></tr>
    <tr><td id="list" width="0.69"/>
      <td><layout border="0.02" spacing="0.015">
        <button id="page_up" width="1" height="0.05" stretch="1"/>
        <button id="page_down" width="1" height="0.05" stretch="1"/>
      </layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" borderLeft="0.04" borderRight="0.04" borderTop="0.04">
      <button id="add" width="0.29" height="0.06" stretch="1"/>
      <button id="edit" width="0.29" height="0.06" stretch="1"/>
      <button id="delete" width="0.29" height="0.06" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout borderLeft="0.04" borderRight="0.04" borderTop="0.02"><p id="offline" halign="center" scale="0.8"/></layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="player" width="0.29" height="0.06" stretch="1"/>
      <button id="back" width="0.29" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </profilemenu>
  <tr id="profile_listitem"><td><button id="profile_id" width="0.95" height="0.055" stretch="1"/></td></tr>
  <dialog id="profiledelete" width="0.5">
    <img src="boxback" stretch="deform"/>
    <tr><td><p id="title" halign="center" scale="1.2" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message" halign="center"/></layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="delete" width="0.4" height="0.06" stretch="1"/>
      <button id="cancel" width="0.4" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
    // Each record repeats an id from the markup above, then the tag that carries it, then its
    // kind. Id and tag can differ: "optionssound" is an optionssoundmenu element and
    // "profilesmenu" a profilemenu. The list item is a "tr" and therefore the one entry of kind
    // Element. Renaming a screen means changing its markup, its record here and the prefix of its
    // texts together.
    file.definitions.insert(file.definitions.end(), {{"optionsmenu", "dialog", ScreenKind::Dialog},
                                                     {"optionssound", "optionssoundmenu", ScreenKind::Dialog},
                                                     {"optionscontrol", "dialog", ScreenKind::Dialog},
                                                     {"profilesmenu", "profilemenu", ScreenKind::Dialog},
                                                     {"profile_listitem", "tr", ScreenKind::Element},
                                                     {"profiledelete", "dialog", ScreenKind::Dialog}});
    // Each entry holds an id, the English and the German wording. The id is the screen's id, an
    // underscore and the element's id: "label_music" on "optionssound" gives
    // "optionssound_label_music". Two sorts of entry differ: the "message_" text belongs to no
    // layout in this list, and "profile_id" is the bare id of the list item's button, without
    // "profile_listitem" before it.
    file.texts.insert(file.texts.end(),
                      {
                          {"optionsmenu_title", "Options", "Optionen"},
                          {"optionsmenu_profiles", "Players", "Spieler"},
                          {"optionsmenu_sound", "Sound", "Klang"},
                          {"optionsmenu_control", "Controls", "Steuerung"},
                          {"optionssound_title", "Sound", "Klang"},
                          {"optionssound_global", "All sounds", "Gesamtlautstärke"},
                          {"optionssound_avatar", "Skier", "Skifahrer"},
                          {"optionssound_effects", "Effects", "Effekte"},
                          {"optionssound_interface", "Menus", "Menüs"},
                          {"optionssound_music", "Music", "Musik"},
                          // A slider shows its handle in a groove: a label names each.
                          {"optionssound_label_global", "All sounds", "Gesamtlautstärke"},
                          {"optionssound_label_avatar", "Skier", "Skifahrer"},
                          {"optionssound_label_effects", "Effects", "Effekte"},
                          {"optionssound_label_interface", "Menus", "Menüs"},
                          {"optionssound_label_music", "Music", "Musik"},
                          {"optionscontrol_title", "Controls", "Steuerung"},
                          {"message_hitkey_escape", "Press the new key.<br/>Escape keeps the old one.",
                           "Drücke die neue Taste.<br/>Esc behält die alte."},
                          // The control state names the actions below it.
                          {"optionscontrol_shared", "This key also serves:", "Diese Taste gilt auch für:"},
                          {"optionscontrol_shared_message", "", ""},
                          {"profilesmenu_title", "Players", "Spieler"},
                          // The list state puts the active player's name behind it.
                          {"profilesmenu_active", "Active player:", "Aktiver Spieler:"},
                          {"profilesmenu_offline", "", ""},
                          // The list's item shows the name that the list gives it.
                          {"profile_id", "", ""},
                          {"profiledelete_title", "Delete player", "Spieler löschen"},
                          {"profiledelete_message", "The player's settings and runs are lost.",
                           "Die Einstellungen und Läufe des Spielers gehen verloren."},
                      });
    // Adds two texts per binding, one for the label and one for the button, so nine bindings give
    // 18 entries.
    for (const Binding& binding : Bindings)
    {
        // Needed as a std::string for the same reason as in ControlDialog: substr and + work on
        // it.
        const std::string button = binding.button;
        // "key_left" becomes "optionscontrol_label_left" with "Steer left" and "Links lenken",
        // which matches the paragraph id "label_left" written by ControlDialog.
        file.texts.push_back({"optionscontrol_label_" + button.substr(4), binding.en, binding.de});
        // The control state shows the bound key's name.
        file.texts.push_back({"optionscontrol_" + button, "", ""});
    }
}

} // namespace DemoData
