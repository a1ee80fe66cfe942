/*
 * Supplies a fixed table of key names in English and German, built anew and returned by value on
 * each call.
 */
#include "tools/demodata/gui/screens/common/KeyNameTexts.h"

namespace DemoData
{

// The names reach the XML unescaped, so one with '&' or '<' has to be entered in escaped form. The
// umlaut in "Rücktaste" relies on this source staying UTF-8, the encoding the text file declares.
std::vector<ScreenText> KeyNameTexts::Texts()
{
    // Names that read the same in both languages leave the German empty, as Esc and the keypad
    // digits do. The others need both, even where only a sign differs: "key_num_comma" is "Num ."
    // in English and "Num ," in German. Left and right keys have ids of their own, so
    // "key_alt_left" can be neutral while "key_alt_right" turns into "Alt Gr" in German.
    return {
        {"key_space", "Space", "Leertaste"},
        {"key_right", "Right arrow", "Pfeil rechts"},
        {"key_up", "Up arrow", "Pfeil hoch"},
        {"key_left", "Left arrow", "Pfeil links"},
        {"key_down", "Down arrow", "Pfeil runter"},
        {"key_esc", "Esc", ""},
        {"key_return", "Return", "Eingabe"},
        {"key_tab", "Tab", "Tabulator"},
        {"key_mouse_left", "Left mouse button", "Linke Maustaste"},
        {"key_mouse_middle", "Middle mouse button", "Mittlere Maustaste"},
        {"key_mouse_right", "Right mouse button", "Rechte Maustaste"},
        {"key_control_left", "Left Ctrl", "Strg links"},
        {"key_control_right", "Right Ctrl", "Strg rechts"},
        {"key_home", "Home", "Pos1"},
        {"key_end", "End", "Ende"},
        {"key_page_up", "Page Up", "Bild auf"},
        {"key_page_down", "Page Down", "Bild ab"},
        {"key_insert", "Insert", "Einfg"},
        {"key_delete", "Delete", "Entf"},
        {"key_backspace", "Backspace", "Rücktaste"},
        {"key_shift_left", "Left Shift", "Umschalt links"},
        {"key_shift_right", "Right Shift", "Umschalt rechts"},
        {"key_alt_left", "Alt", ""},
        {"key_alt_right", "Right Alt", "Alt Gr"},
        {"key_win_left", "Left Super", "Super links"},
        {"key_win_right", "Right Super", "Super rechts"},
        {"key_num_lock", "Num Lock", "Num-Taste"},
        {"key_num_0", "Num 0", ""},
        {"key_num_1", "Num 1", ""},
        {"key_num_2", "Num 2", ""},
        {"key_num_3", "Num 3", ""},
        {"key_num_4", "Num 4", ""},
        {"key_num_5", "Num 5", ""},
        {"key_num_6", "Num 6", ""},
        {"key_num_7", "Num 7", ""},
        {"key_num_8", "Num 8", ""},
        {"key_num_9", "Num 9", ""},
        {"key_num_div", "Num /", ""},
        {"key_num_mul", "Num *", ""},
        {"key_num_plus", "Num +", ""},
        {"key_num_minus", "Num -", ""},
        {"key_num_enter", "Num Enter", "Num Eingabe"},
        {"key_num_comma", "Num .", "Num ,"},
        {"key_caps_lock", "Caps Lock", "Feststelltaste"},
    };
}

} // namespace DemoData
