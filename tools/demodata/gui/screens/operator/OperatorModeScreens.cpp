/*
 * Adds the screens of two special ways to run the program, recording for TV and measuring
 * performance. AddTo appends a menu dialog and a display, then their definitions, then the texts
 * in English and German, all linked by the ids.
 */
#include "tools/demodata/gui/screens/operator/OperatorModeScreens.h"

namespace DemoData
{

// The gauge runs from 0 to 14 and counts runs, so its maximum has to follow when the number of
// benchmark runs changes. The menu's message has room for five lines.
void OperatorModeScreens::AddTo(ScreenFile& file)
{
    // The TV mode's menu: "batch" records the best run, "exit" ends the
    // program. The benchmark's display: its two captions take the start-up
    // window's texts while it measures, the gauge counts the runs.
    file.elements += R"(  <dialog id="tvmenu" width="0.6">
    <img src="textback" stretch="height"/>
    <tr height="0.02"/>
    <tr><td><p id="title" halign="center" style="bold" scale="1.3"/></td></tr>
    <tr><td><p id="message" halign="center" lines="5"/></td></tr>
    <tr>
      <td width="0.5"><layout halign="center"><button id="batch" width="0.24" height="0.05" default="okay"/></layout></td>
      <td width="0.5"><layout halign="center"><button id="exit" width="0.24" height="0.05" default="back"/></layout></td>
    </tr>
    <tr height="0.02"/>
  </dialog>
  <hud id="benchmark" width="0.5">
    <img src="textback" stretch="height"/>
    <tr height="0.02"/>
    <tr>
      <td width="0.05"/>
      <td width="0.45"><p id="performance" halign="left"/></td>
      <td width="0.45"><p id="quality" halign="right"/></td>
      <td width="0.05"/>
    </tr>
    <tr>
      <td width="0.05"/>
      <td width="0.9"><gauge id="progress" src="progressbar" width="1" height="0.06" min="0" max="14" value="0"/></td>
      <td width="0.05"/>
    </tr>
    <tr height="0.02"/>
  </hud>
)";
    // The menu is a dialog and the benchmark a hud; tag and kind must agree with the layouts
    // above.
    file.definitions.insert(file.definitions.end(), {{"tvmenu", "dialog", ScreenKind::Dialog},
                                                     {"benchmark", "hud", ScreenKind::Hud}});
    // "tvmenu_done" names no element of the menu. Its words in square brackets mark where the
    // count, the folder and the first and last picture go, so a translation has to keep them
    // exactly as they are. Its three breaks make four lines, one fewer than the message field
    // holds.
    file.texts.insert(file.texts.end(),
                      {
                          {"tvmenu_title", "TV recording", "TV-Aufzeichnung"},
                          {"tvmenu_message", "Records the best run of the track as a series of images.",
                           "Nimmt die beste Fahrt der Strecke als Bildfolge auf."},
                          {"tvmenu_batch", "Record", "Aufnehmen"},
                          {"benchmark_performance", "Performance", "Leistung"},
                          {"benchmark_quality", "Quality", "Qualität"},
                          // After a recording, in place of the message.
                          {"tvmenu_done", "Done: [count] pictures in<br/>[folder],<br/>[first] to<br/>[last]",
                           "Fertig: [count] Bilder in<br/>[folder],<br/>[first] bis<br/>[last]"},
                      });
}

} // namespace DemoData
