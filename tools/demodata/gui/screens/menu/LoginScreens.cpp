/*
 * Adds the login page and the new-version box to the menu area's ScreenFile, each as a layout, a
 * definition and texts that share its id.
 */
#include "tools/demodata/gui/screens/menu/LoginScreens.h"

namespace DemoData
{

// The layouts are appended, as other pages add to the same string; each piece ends with a line
// break so that the next starts on its own line. In both boxes the button that goes on has the
// default "okay" and the one that leaves has "back", while "register" has none and must be chosen
// itself.
void LoginScreens::Add(ScreenFile& file)
{
    // The login page: nickname and password, "register" for a new account.
    // The updater box of the cash entry shows the server's message.
    file.elements += R"(  <dialog id="login" width="0.72">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message"/></layout></td></tr>
    <tr><td width="0.4"><p id="nickname_label"/></td><td><input height="0.045" id="nickname" type="text" size="20" stretch="1"/></td></tr>
    <tr><td width="0.4"><p id="password_label"/></td><td><input height="0.045" id="password" type="password" size="32" stretch="1"/></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.3" height="0.06" default="back" stretch="1"/>
      <button id="register" width="0.3" height="0.06" stretch="1"/>
      <button id="okay" width="0.3" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <dialog id="updater_error" width="0.5">
    <tr><td><p id="title" halign="center" scale="1.2" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message" halign="center"/></layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="cancel" width="0.46" height="0.06" default="back" stretch="1"/>
      <button id="update" width="0.46" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
    // Both are plain dialogs, so tag and kind agree; the ids must match those in the XML above.
    file.definitions.insert(file.definitions.end(), {{"login", "dialog", ScreenKind::Dialog},
                                                     {"updater_error", "dialog", ScreenKind::Dialog}});
    // Text ids are the dialog's id, an underscore and the element's id, so "login_password_label"
    // is the caption and "login_password" the input field itself. The empty pairs go to the
    // neutral section as elements without content, and a state puts in the real text at run time.
    file.texts.insert(file.texts.end(),
                      {
                          {"login_title", "Login", "Anmelden"},
                          {"login_message", "Log in with your player account, or register a new one.",
                           "Melde dich mit deinem Spielerkonto an oder registriere ein neues."},
                          {"login_nickname_label", "Nickname", "Spitzname"},
                          {"login_password_label", "Password", "Passwort"},
                          // The login state fills in the nickname and empties the password.
                          {"login_nickname", "", ""},
                          {"login_password", "", ""},
                          {"updater_error_title", "New version", "Neue Version"},
                          // The cash entry shows the server's message.
                          {"updater_error_message", "", ""},
                      });
}

} // namespace DemoData
