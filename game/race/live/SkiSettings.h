#pragma once

namespace Fm3
{
class GuiDialog;
class String;
} // namespace Fm3
class Profile;

// The ski values of a start menu's ski page: carve, grip and speed, each in
// a number field ("carve") and a slider ("carve_slide") with step buttons
// ("carve_plus", "carve_minus"), the preset radios ("preset0" to "preset3",
// the last one the player's own mix) and their sum ("sum").
class SkiSettings
{
public:
    static const char* const Names[3];
    // The values of presets 0 to 2, and the even mix of preset 3.
    static const int Presets[4][3];

    // The values a ski command asks for: a preset's, the three fields' (a
    // field's command) or sliders' (a slider's) read from the dialog or the
    // changed one stepped, balanced around the changed one. values holds
    // the current ones and stays as it is for any other command (false).
    static bool FromCommand(const Fm3::String& name, Fm3::GuiDialog* dialog, int values[3]);
    // The values in the dialog's sliders, with fields in its number fields
    // too, and in the profile.
    static void Show(Fm3::GuiDialog* dialog, Profile* profile, const int values[3], bool fields);
    // The preset radio the values match (else the own mix) and their sum.
    static void ShowPreset(Fm3::GuiDialog& dialog, const int values[3]);
};
