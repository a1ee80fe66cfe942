/*
 * Supplies the fixed table of texts for the settings window, the system check, the minimised
 * game's box and the loading hints. The ids tie the entries together: an option's label has the
 * option's id, and its values add an underscore and the value to it. Nothing is looked up or
 * computed here; the list is built anew on each call, and the empty German texts decide later
 * which entries become neutral.
 */
#include "tools/demodata/gui/screens/common/StartupTexts.h"

namespace DemoData
{

// Value ids follow the option's stored value, not a common scale. For scenery, particles and
// shadows 0 is "Low" and 2 is "High", but for "startup_texturequality" the order is turned round:
// 0 is "Full" and 3 is "Low". Full screen uses the words "off" and "on" in place of numbers, and
// the view distance uses the metres themselves, as in "startup_viewdist_300". Copying a block from
// one option to another therefore needs its labels checked against its values. Resolution, colour
// depth and refresh rate have a label only, as their values are shown as they are.
std::vector<ScreenText> StartupTexts::Texts()
{
    // Long texts are split into neighbouring literals that the compiler joins without a separator,
    // so the space at the end of a piece is part of the sentence: without it "bis zu " and "einer
    // " would run together. A German text that equals the English one is not neutral:
    // "startup_viewdist_100" is written in both language sections, while "startup_sound_2" with
    // its empty German goes once into the neutral one. The three "startup_result_" texts for a
    // test that did not succeed each say that the settings stay as they were, and the hints are
    // numbered from 0 without a gap.
    return {
        // The settings window: its title, buttons and labels.
        {"startup_title", "Settings", "Einstellungen"},
        {"startup_button_ok", "Play", "Spielen"},
        {"startup_button_config", "Configure", "Konfigurieren"},
        {"startup_button_help", "Help", "Hilfe"},
        {"startup_button_exit", "Exit", "Beenden"},
        {"startup_button_cancel", "Cancel", "Abbrechen"},
        {"startup_button_accept", "Accept", "Übernehmen"},
        {"startup_button_reset", "Reset", "Zurücksetzen"},
        {"startup_button_manual", "Choose by hand", "Selbst wählen"},
        {"startup_auto_help",
         "The game is testing your computer to find the settings that suit it. This takes up to a minute.",
         "Das Spiel testet deinen Computer, um die passenden Einstellungen zu finden. Das dauert bis zu "
         "einer "
         "Minute."},
        {"startup_result_ok", "The test is done: the settings that suit your computer are chosen.",
         "Der Test ist fertig: die passenden Einstellungen für deinen Computer sind gewählt."},
        {"startup_result_bad", "The test did not finish: the settings stay as they were.",
         "Der Test wurde nicht beendet: die Einstellungen bleiben, wie sie waren."},
        {"startup_result_nostart",
         "The test could not be started: the game's updater did not start the test run. The settings stay as "
         "they were.",
         "Der Test konnte nicht starten: das Update-Programm des Spiels hat den Testlauf nicht gestartet. Die "
         "Einstellungen bleiben, wie sie waren."},
        {"startup_result_failed",
         "The test run ended with an error: the settings stay as they were. The game's log tells more.",
         "Der Testlauf endete mit einem Fehler: die Einstellungen bleiben, wie sie waren. Mehr steht im "
         "Protokoll des Spiels."},
        {"startup_performance", "Speed", "Tempo"},
        {"startup_quality", "Quality", "Qualität"},
        {"startup_manualhelp",
         "Choose every option by hand.<br/>Accept keeps them, Reset brings back the defaults.",
         "Wähle jede Option selbst.<br/>Übernehmen speichert sie, Zurücksetzen stellt die Vorgaben wieder "
         "her."},
        // The options of the system configuration, and the values of those
        // whose values are not shown as they are.
        {"startup_renderer", "Renderer", "Grafik"},
        {"startup_renderer_0", "OpenGL", ""},
        {"startup_renderer_1", "Direct3D 9", ""},
        {"startup_resolution", "Screen resolution", "Auflösung"},
        {"startup_colordepth", "Colour depth", "Farbtiefe"},
        {"startup_fullscreen", "Full screen", "Vollbild"},
        {"startup_fullscreen_off", "Off", "Aus"},
        {"startup_fullscreen_on", "On", "An"},
        {"startup_refresh", "Refresh rate", "Bildfrequenz"},
        {"startup_viewdist", "View distance", "Sichtweite"},
        {"startup_viewdist_100", "100 m", "100 m"},
        {"startup_viewdist_200", "200 m", "200 m"},
        {"startup_viewdist_300", "300 m", "300 m"},
        {"startup_viewdist_500", "500 m", "500 m"},
        {"startup_scenery", "Scenery", "Landschaft"},
        {"startup_scenery_0", "Low", "Niedrig"},
        {"startup_scenery_1", "Medium", "Mittel"},
        {"startup_scenery_2", "High", "Hoch"},
        {"startup_particles", "Particles", "Partikel"},
        {"startup_particles_0", "Low", "Niedrig"},
        {"startup_particles_1", "Medium", "Mittel"},
        {"startup_particles_2", "High", "Hoch"},
        {"startup_shadow", "Shadows", "Schatten"},
        {"startup_shadow_0", "Low", "Niedrig"},
        {"startup_shadow_1", "Medium", "Mittel"},
        {"startup_shadow_2", "High", "Hoch"},
        {"startup_texturequality", "Textures", "Texturen"},
        {"startup_texturequality_0", "Full", "Voll"},
        {"startup_texturequality_1", "High", "Hoch"},
        {"startup_texturequality_2", "Medium", "Mittel"},
        {"startup_texturequality_3", "Low", "Niedrig"},
        {"startup_sound", "Sound", "Ton"},
        {"startup_sound_0", "Silent", "Stumm"},
        {"startup_sound_1", "3-D sound", "3-D-Ton"},
        {"startup_sound_2", "Stereo", ""},

        // The start's check of the machine, and the box of a minimised game.
        {"systeminsufficient", "Your computer does not meet the game's minimum requirements.",
         "Dein Computer erfüllt die Mindestanforderungen des Spiels nicht."},
        {"continue_game_text", "The game waits while its window is minimised.",
         "Das Spiel wartet, solange sein Fenster minimiert ist."},
        {"continue_game_button", "Continue playing", "Weiterspielen"},

        // The loading screen's hints, shown in turn from "hint0".
        {"hint0", "Lean into the turn early: the skis follow where you look.",
         "Leg dich früh in die Kurve: die Ski folgen deinem Blick."},
        {"hint1", "Hold the jump key before a crest to fly further.",
         "Halte die Sprungtaste vor einer Kuppe, um weiter zu fliegen."},
        {"hint2", "Every missed gate costs you time at the finish.",
         "Jedes verpasste Tor kostet dich Zeit im Ziel."},
        {"hint3", "Carve on the long turns: sliding skis lose speed.",
         "Fahr die langen Kurven auf der Kante: rutschende Ski verlieren Tempo."},
        {"hint4", "Race against your ghost: it shows the line of your best run.",
         "Fahr gegen deinen Geist: er zeigt die Linie deines besten Laufs."},
    };
}

} // namespace DemoData
