#include "tools/demodata/gui/screens/CommonScreens.h"

namespace DemoData
{

ScreenFile CommonScreens::File()
{
    ScreenFile file;
    file.name = "gui/common.xml";
    // The loading screen's layout and the box its hints open in: the hint
    // is the text "hint" of the box.
    file.elements = R"(  <layout id="loading" border="0.02" spacing="0.01"/>
  <hud id="loading_hint" width="0.6" aspect="4">
    <tr><td><p id="hint" halign="center"/></td></tr>
  </hud>
)";
    file.definitions = {{"loading", "layout", ScreenKind::Element}, {"loading_hint", "hud", ScreenKind::Hud}};
    file.texts = {
        {"dialog_player", "Player", "Spieler"},
        {"hint0", "Lean into the turn early: the skis follow where you look.",
         "Leg dich früh in die Kurve: die Ski folgen deinem Blick."},
        {"hint1", "Hold the jump key before a crest to fly further.",
         "Halte die Sprungtaste vor einer Kuppe, um weiter zu fliegen."},
        {"hint2", "Every missed gate costs you time at the finish.",
         "Jedes verpasste Tor kostet dich Zeit im Ziel."},
        // The loading screen's hint box shows the hint it is given.
        {"loading_hint_hint", "", ""},
    };
    return file;
}

} // namespace DemoData
