/*
 * Appends the screens for opening and changing a player account to the ScreenFile it is handed:
 * the terms of use, the registration form and the account data dialog. Markup, definitions and
 * texts go to separate members of that object and are tied together by ids alone. The texts also
 * cover the form's error messages and the server's answers, which are not part of the three
 * layouts. Country and ranking names come from two tables whose positions turn into numbers in the
 * text ids, so the order of the table rows carries meaning. Each call appends, so calling Add
 * twice would double every entry.
 */
#include "tools/demodata/gui/screens/menu/RegistrationScreens.h"

#include <string>

namespace DemoData
{

namespace
{

// One name in both languages, without an id of its own. The id comes from the row's position in
// its table, through the counters at the end of Add. Moving, inserting or removing a row therefore
// renumbers the rows behind it, although nothing in the row itself shows that.
struct Named
{
    // English wording, passed on as the second member of the text record. It is for display only:
    // the number in the id tells the entries apart, so a name can be reworded without touching the
    // numbering.
    const char* en;
    // German wording, passed on as the third member of the text record. It has to stay in the same
    // row as its English partner, because both are published under one numbered id.
    const char* de;
};

// The form's country list: "country" + the number the server knows the
// country by.
constexpr Named Countries[] = {
    {"Germany", "Deutschland"}, {"Austria", "Österreich"}, {"Switzerland", "Schweiz"},
    {"Italy", "Italien"},       {"France", "Frankreich"},  {"United Kingdom", "Großbritannien"},
    {"Norway", "Norwegen"},     {"Sweden", "Schweden"},    {"Finland", "Finnland"},
    {"Canada", "Kanada"},       {"United States", "USA"},  {"Other country", "Anderes Land"},
};

// The skill rankings a player rates themselves by: "registration_ranking"
// + the value sent as the location.
constexpr Named Rankings[] = {
    {"Beginner", "Anfänger"},
    {"Holiday skier", "Urlaubsskifahrer"},
    {"Club racer", "Vereinsrennfahrer"},
    {"Racer", "Rennfahrer"},
    {"Professional", "Profi"},
};

} // namespace

// In the registration form a field's label has the short id and its input the one with
// "registration_" in front: "nickname" is the label, "registration_nickname" the input. The
// "editdata" dialog does it the other way round, with "nickname" for the input and
// "nickname_label" for the label. Two labels do not share their input's name: "dayofbirth" stands
// beside "registration_birthyear", and "city" beside "registration_zip". Nickname and password
// have the same size in both dialogs, 20 and 32, and should be changed together. The two radio
// buttons belong together through the shared group "gender".
void RegistrationScreens::Add(ScreenFile& file)
{
    // The terms of use on a panel that keeps them apart from the snow; they
    // scroll by pages with the buttons under them, and a page of eighteen lines holds all nine items in
    // either language, so that none is cut in two. "next" accepts them and
    // opens the form.
    file.elements += R"(  <dialog id="agb" width="0.76">
    <img src="textback" stretch="deform"/>
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout borderLeft="0.06" borderRight="0.06" borderTop="0.03" borderBottom="0.03"><p id="agb" lines="18" scale="0.7"/></layout></td></tr>
    <tr><td><layout direction="horizontal" halign="center" spacing="0.04">
      <button id="page_up" width="0.32" height="0.05" stretch="1"/>
      <button id="page_down" width="0.32" height="0.05" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.3" height="0.06" default="back" stretch="1"/>
      <button id="next" width="0.3" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
  <registration id="registration" width="0.7">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td width="0.38"><p id="nickname"/></td><td><input height="0.045" id="registration_nickname" type="text" size="20" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="password"/></td><td><input height="0.045" id="registration_password" type="password" size="32" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="confirm"/></td><td><input height="0.045" id="registration_confirm" type="password" size="32" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="email"/></td><td><input height="0.045" id="registration_email" type="email" size="60" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="name"/></td><td><input height="0.045" id="registration_name" type="text" size="30" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="surname"/></td><td><input height="0.045" id="registration_surname" type="text" size="30" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="dayofbirth"/></td><td><input height="0.045" id="registration_birthyear" type="number" size="4" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="gender"/></td><td><layout direction="horizontal" spacing="0.02">
      <radio id="registration_male" group="gender" width="0.34" height="0.045" stretch="1"/>
      <radio id="registration_female" group="gender" width="0.34" height="0.045" stretch="1"/>
    </layout></td></tr>
    <tr><td width="0.38"><p id="country"/></td><td><layout direction="horizontal" spacing="0.01">
      <button id="less" width="0.1" height="0.045" stretch="1"/>
      <button id="registration_country" width="0.6" height="0.045" stretch="1"/>
      <button id="more" width="0.1" height="0.045" stretch="1"/>
    </layout></td></tr>
    <tr><td width="0.38"><p id="city"/></td><td><input height="0.045" id="registration_zip" type="alphanum" size="10" stretch="1"/></td></tr>
    <tr><td width="0.38"><p id="ranking"/></td><td><layout direction="horizontal" spacing="0.01">
      <button id="ranking_less" width="0.1" height="0.045" stretch="1"/>
      <p id="registration_ranking" width="0.6" halign="center"/>
      <button id="ranking_more" width="0.1" height="0.045" stretch="1"/>
    </layout></td></tr>
    <tr><td width="0.85"><p id="info" scale="0.8"/></td><td><checkbox id="registration_info" src="tickbox" img="checkmark" width="0.35" height="0.045" stretch="1"/></td></tr>
    <tr><td width="0.85"><p id="info2" scale="0.8"/></td><td><checkbox id="registration_info2" src="tickbox" img="checkmark" width="0.35" height="0.045" stretch="1"/></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.3" height="0.06" default="back" stretch="1"/>
      <button id="send" width="0.3" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </registration>
  <dialog id="editdata" width="0.55">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td><layout border="0.04"><p id="message"/></layout></td></tr>
    <tr><td width="0.4"><p id="nickname_label"/></td><td><input height="0.045" id="nickname" type="text" size="20" stretch="1"/></td></tr>
    <tr><td width="0.4"><p id="password_label"/></td><td><input height="0.045" id="password" type="password" size="32" stretch="1"/></td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="back" width="0.4" height="0.06" default="back" stretch="1"/>
      <button id="send" width="0.4" height="0.06" default="okay" stretch="1"/>
    </layout></td></tr>
  </dialog>
)";
    // Id, tag and kind of each of the three screens, matching the markup above. All three are of
    // kind Dialog, but only "registration" has a tag of its own; the other two are plain dialog
    // elements. For the form, id and tag happen to be the same word, so take care which of the two
    // is meant when renaming one.
    file.definitions.insert(file.definitions.end(), {{"agb", "dialog", ScreenKind::Dialog},
                                                     {"registration", "registration", ScreenKind::Dialog},
                                                     {"editdata", "dialog", ScreenKind::Dialog}});
    // Text ids are the screen's id, an underscore and the element's id. That explains the doubled
    // prefix: the input "registration_nickname" on the screen "registration" gives
    // "registration_registration_nickname", while its label "nickname" gives
    // "registration_nickname". The terms are many literals that the compiler joins into one string
    // per language; the comma after item 9 is what separates English from German. Arrows are
    // written as &lt; and &gt; because a bare < would start a tag. The minimum lengths in the
    // "message_bad_" texts are plain wording, so a changed limit has to be edited here in both
    // languages.
    file.texts.insert(
        file.texts.end(),
        {
            {"agb_title", "Terms of use", "Nutzungsbedingungen"},
            {"agb_agb",
             "1. The player account is personal and may not be passed on.<br/>"
             "2. The nickname must not insult anyone or pretend to be someone else.<br/>"
             "3. Runs are sent to the game server and shown in its rankings with the nickname.<br/>"
             "4. Runs made with altered game files or tools are removed from the rankings.<br/>"
             "5. The data given in the form serve the rankings and the account; they are not passed on.<br/>"
             "6. E-mails about the game are sent only when asked for in the form.<br/>"
             "7. The account can be deleted at any time by asking the game's support.<br/>"
             "8. The game server may be unavailable at times; runs of that time cannot be ranked.<br/>"
             "9. These terms may change; the player is told before they do.",
             "1. Das Spielerkonto ist persönlich und darf nicht weitergegeben werden.<br/>"
             "2. Der Spitzname darf niemanden beleidigen oder sich als jemand anderes ausgeben.<br/>"
             "3. Läufe gehen an den Spielserver und erscheinen mit dem Spitznamen in dessen Ranglisten.<br/>"
             "4. Läufe mit veränderten Spieldateien oder Hilfsprogrammen werden aus den Ranglisten "
             "entfernt.<br/>"
             "5. Die Angaben im Formular dienen den Ranglisten und dem Konto; sie werden nicht "
             "weitergegeben.<br/>"
             "6. E-Mails zum Spiel gibt es nur, wenn sie im Formular gewünscht werden.<br/>"
             "7. Das Konto kann jederzeit über den Support des Spiels gelöscht werden.<br/>"
             "8. Der Spielserver kann zeitweise nicht erreichbar sein; Läufe aus dieser Zeit kommen nicht in "
             "die "
             "Rangliste.<br/>"
             "9. Diese Bedingungen können sich ändern; der Spieler erfährt es vorher."},
            {"agb_next", "Accept", "Annehmen"},
            {"registration_title", "Registration", "Registrierung"},
            // The labels of the form's fields.
            {"registration_nickname", "Nickname", "Spitzname"},
            {"registration_password", "Password", "Passwort"},
            {"registration_confirm", "Confirm password", "Passwort bestätigen"},
            {"registration_email", "E-mail", "E-Mail"},
            {"registration_name", "First name", "Vorname"},
            {"registration_surname", "Last name", "Nachname"},
            {"registration_dayofbirth", "Year of birth", "Geburtsjahr"},
            {"registration_gender", "Gender", "Geschlecht"},
            {"registration_country", "Country", "Land"},
            {"registration_city", "Postcode", "Postleitzahl"},
            {"registration_ranking", "I ski as", "Ich fahre als"},
            // The two info options exist because these texts do.
            {"registration_info", "Send me news about the game by e-mail",
             "Neuigkeiten zum Spiel per E-Mail erhalten"},
            {"registration_info2", "Send me news about tournaments by e-mail",
             "Neuigkeiten zu Turnieren per E-Mail erhalten"},
            // The form shows the entries, the country and the ranking itself.
            {"registration_registration_nickname", "", ""},
            {"registration_registration_password", "", ""},
            {"registration_registration_confirm", "", ""},
            {"registration_registration_email", "", ""},
            {"registration_registration_name", "", ""},
            {"registration_registration_surname", "", ""},
            {"registration_registration_birthyear", "", ""},
            {"registration_registration_zip", "", ""},
            {"registration_registration_country", "", ""},
            {"registration_registration_ranking", "", ""},
            {"registration_registration_info", "", ""},
            {"registration_registration_info2", "", ""},
            {"registration_registration_male", "Male", "Männlich"},
            {"registration_registration_female", "Female", "Weiblich"},
            {"registration_less", "&lt;", ""},
            {"registration_more", "&gt;", ""},
            {"registration_ranking_less", "&lt;", ""},
            {"registration_ranking_more", "&gt;", ""},
            {"editdata_title", "Change account data", "Kontodaten ändern"},
            {"editdata_message", "Enter your password to change your account's data.",
             "Gib dein Passwort ein, um die Daten deines Kontos zu ändern."},
            {"editdata_nickname_label", "Nickname", "Spitzname"},
            {"editdata_password_label", "Password", "Passwort"},
            // The edit state fills in the nickname; the password starts empty.
            {"editdata_nickname", "", ""},
            {"editdata_password", "", ""},
            // The form's checks.
            {"message_noemptyfields", "Please fill in every field.", "Bitte fülle alle Felder aus."},
            {"message_bad_nickname", "The nickname needs at least 3 characters.",
             "Der Spitzname braucht mindestens 3 Zeichen."},
            {"message_profileexists", "There is already a player of that nickname on this computer.",
             "Auf diesem Computer gibt es schon einen Spieler mit diesem Spitznamen."},
            {"message_bad_password", "The password needs at least 6 characters.",
             "Das Passwort braucht mindestens 6 Zeichen."},
            {"message_bad_name", "The first name needs at least 2 characters.",
             "Der Vorname braucht mindestens 2 Zeichen."},
            {"message_bad_surname", "The last name needs at least 2 characters.",
             "Der Nachname braucht mindestens 2 Zeichen."},
            {"message_bad_email", "The e-mail address is not valid.", "Die E-Mail-Adresse ist ungültig."},
            {"message_bad_birthyear", "Please enter your year of birth with four digits.",
             "Bitte gib dein Geburtsjahr vierstellig ein."},
            {"message_bad_zip", "The postcode needs at least 4 characters.",
             "Die Postleitzahl braucht mindestens 4 Zeichen."},
            {"message_password_confirm_missmatch", "The two passwords differ.",
             "Die beiden Passwörter stimmen nicht überein."},
            {"message_bad_sex", "Please choose male or female.", "Bitte wähle männlich oder weiblich."},
            // Sending and the server's answers.
            {"message_register", "Contacting the game server...", "Verbindung zum Spielserver..."},
            {"message_register_data", "Saving your account data...",
             "Deine Kontodaten werden gespeichert..."},
            {"message_register_ok", "Welcome! Your account has been created.",
             "Willkommen! Dein Konto ist angelegt."},
            {"message_register_data_ok", "Your account data have been changed.",
             "Deine Kontodaten wurden geändert."},
            {"message_register_nickname", "That nickname is taken or not allowed.",
             "Dieser Spitzname ist vergeben oder nicht erlaubt."},
            {"message_register_password", "The server does not accept that password.",
             "Der Server nimmt dieses Passwort nicht an."},
            {"message_register_email", "The server does not accept that e-mail address.",
             "Der Server nimmt diese E-Mail-Adresse nicht an."},
            {"message_register_name", "The server does not accept that first name.",
             "Der Server nimmt diesen Vornamen nicht an."},
            {"message_register_surname", "The server does not accept that last name.",
             "Der Server nimmt diesen Nachnamen nicht an."},
            {"message_register_birthyear", "The server does not accept that year of birth.",
             "Der Server nimmt dieses Geburtsjahr nicht an."},
            {"message_register_country", "The server does not accept that country.",
             "Der Server nimmt dieses Land nicht an."},
            {"message_register_zip", "The server does not accept that postcode.",
             "Der Server nimmt diese Postleitzahl nicht an."},
        });
    // Starts at 1, unlike the ranking counter below: the first row, Germany, becomes "country1"
    // and the twelfth, Other country, "country12". There is no "country0". Starting from another
    // number would put every name under its neighbour's number.
    int number = 1;
    // The postfix increment uses the present number for the id and then moves on, so Austria in
    // the second row gets "country2". These ids carry no screen prefix, which sets them apart from
    // "registration_country", the label of the form's country row. A country added at the end of
    // the table takes the next free number, 13, and leaves the others as they are.
    for (const Named& country : Countries)
        file.texts.push_back({"country" + std::to_string(number++), country.en, country.de});
    // Starts at 0, so the five rankings get the values 0 to 4: Beginner becomes
    // "registration_ranking0" and Professional "registration_ranking4". As the number is also the
    // value that is sent, a changed start would shift the meaning of each choice.
    int value = 0;
    // The number follows the word directly, without an underscore. This keeps
    // "registration_ranking2" for Club racer distinct from "registration_ranking", the row's
    // label, and from "registration_ranking_less" and "registration_ranking_more", the arrows
    // beside it. A sixth ranking at the end of the table would become "registration_ranking5"; one
    // put in the middle would change the value of the rankings after it.
    for (const Named& ranking : Rankings)
        file.texts.push_back({"registration_ranking" + std::to_string(value++), ranking.en, ranking.de});
}

} // namespace DemoData
