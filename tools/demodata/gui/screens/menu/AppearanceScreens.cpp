/*
 * Adds the skier's appearance page to the menu area's ScreenFile: the layout, the list of what is
 * opened by id, and the texts. The three parts are joined by ids alone. A text belongs to an
 * element when its id is the dialog's id, an underscore and the element's id, so the title of
 * "optionsplayer" takes "optionsplayer_title". Renaming an element here means renaming its text as
 * well, and the compiler notices neither.
 */
#include "tools/demodata/gui/screens/menu/AppearanceScreens.h"

namespace DemoData
{

// The ids with "suit" are easy to mix up: "suit_less" and "suit_more" step through the suit styles
// under "suit_label", while the slider "suit" sets the colour under "suit_label2". Both sliders
// run from 0 to 1 in steps of 0.02, which gives 51 positions. Only the turn arrows ask for
// "downup", because the preview has to know how long they are held; the other arrows need no
// release. The raw string ends at the first closing bracket followed by a quote, so that pair must
// not occur in the XML.
void AppearanceScreens::Add(ScreenFile& file)
{
    // The skier's look: gender, suit and ski styles, the two hues, and the
    // turning preview of the skier scene (the turn arrows report their press
    // and their release); "register" and "edit" lead to the account.
    file.elements += R"(  <dialog id="optionsplayer" width="0.75">
    <tr><td><p id="title" halign="center" scale="1.4" shadow="shadow"/></td></tr>
    <tr><td width="0.5">
        <layout borderLeft="0.06" borderRight="0.06" borderTop="0.04"><p id="gender_label"/></layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.06" borderRight="0.06" borderTop="0.02">
          <radio id="male" group="gender" width="0.45" height="0.05" stretch="1"/>
          <radio id="female" group="gender" width="0.45" height="0.05" stretch="1"/>
        </layout>
        <layout borderLeft="0.06" borderRight="0.06" borderTop="0.04"><p id="suit_label"/></layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.06" borderRight="0.06" borderTop="0.02">
          <button id="suit_less" src="arrowLeft" width="0.05" height="0.05"/>
          <button id="suit_more" src="arrowRight" width="0.05" height="0.05"/>
        </layout>
        <layout borderLeft="0.06" borderRight="0.06" borderTop="0.04"><p id="ski_label"/></layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.06" borderRight="0.06" borderTop="0.02">
          <button id="ski_less" src="arrowLeft" width="0.05" height="0.05"/>
          <button id="ski_more" src="arrowRight" width="0.05" height="0.05"/>
        </layout>
        <layout borderLeft="0.06" borderRight="0.06" borderTop="0.04"><p id="suit_label2"/></layout>
        <tr height="0.01"/>
        <tr><td width="0.06"/><td><img src="textfield" stretch="height"/><slider id="suit" width="1" height="0.05" min="0" max="1" step="0.02"/></td><td width="0.06"/></tr>
        <layout borderLeft="0.06" borderRight="0.06" borderTop="0.04"><p id="detail_label"/></layout>
        <tr height="0.01"/>
        <tr><td width="0.06"/><td><img src="textfield" stretch="height"/><slider id="detail" width="1" height="0.05" min="0" max="1" step="0.02"/></td><td width="0.06"/></tr>
      </td>
      <td>
        <layout halign="center" border="0.04">
          <model id="skier" src="skier/skier" camera="cam_guiShape1" width="0.6" height="1"/>
        </layout>
        <layout direction="horizontal" spread="yes" borderLeft="0.1" borderRight="0.1">
          <button id="turn_left" src="arrowLeft" width="0.05" height="0.05" notify="downup"/>
          <button id="turn_right" src="arrowRight" width="0.05" height="0.05" notify="downup"/>
        </layout>
      </td></tr>
    <tr><td><layout direction="horizontal" spread="yes" border="0.04">
      <button id="register" width="0.3" height="0.06" stretch="1"/>
      <button id="edit" width="0.3" height="0.06" stretch="1"/>
      <button id="back" width="0.3" height="0.06" default="back" stretch="1"/>
    </layout></td></tr>
    <tr><td><layout borderLeft="0.04" borderRight="0.04"><p id="offline" halign="center" scale="0.8"/></layout></td></tr>
  </dialog>
  <hud id="ad_optionsplayer" width="0.96">
    <tr><td><layout halign="right"><img id="banner" src="ad_banner" width="0.1"/></layout></td></tr>
  </hud>
)";
    // The banner is a definition of its own, opened as a HUD and not as part of the dialog. Id and
    // tag repeat the top-level elements above: a new or renamed element has to be changed in both
    // places.
    file.definitions.insert(file.definitions.end(), {{"optionsplayer", "dialog", ScreenKind::Dialog},
                                                     {"ad_optionsplayer", "hud", ScreenKind::Hud}});
    // The entries with two empty texts are still written, as elements without content in the
    // neutral section, so their ids exist in the text file. The buttons "register", "edit" and
    // "back" have no entry here; the common labels of buttons, with "dialog_" before the id, are
    // kept with the shared screens.
    file.texts.insert(file.texts.end(), {
                                            {"optionsplayer_title", "Your skier", "Dein Skifahrer"},
                                            {"optionsplayer_offline", "", ""},
                                            {"optionsplayer_gender_label", "Skier", "Skifahrer"},
                                            {"optionsplayer_male", "Male", "Männlich"},
                                            {"optionsplayer_female", "Female", "Weiblich"},
                                            {"optionsplayer_suit_label", "Suit", "Anzug"},
                                            {"optionsplayer_ski_label", "Skis", "Ski"},
                                            {"optionsplayer_suit_label2", "Suit colour", "Farbe des Anzugs"},
                                            {"optionsplayer_detail_label", "Detail colour", "Farbe der Details"},
                                            {"optionsplayer_suit", "Suit colour", "Farbe des Anzugs"},
                                            {"optionsplayer_detail", "Detail colour", "Farbe der Details"},
                                            // The arrows show their pictures only.
                                            {"optionsplayer_suit_less", "", ""},
                                            {"optionsplayer_suit_more", "", ""},
                                            {"optionsplayer_ski_less", "", ""},
                                            {"optionsplayer_ski_more", "", ""},
                                            {"optionsplayer_turn_left", "", ""},
                                            {"optionsplayer_turn_right", "", ""},
                                        });
}

} // namespace DemoData
