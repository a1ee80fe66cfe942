/*
 * Translates the commands of the ski page into three values and writes such values back to the
 * dialog and the profile. The caller owns the three numbers: FromCommand changes them in place and
 * tells by its result whether the command was one of its own, then Show and ShowPreset can display
 * them. The index 0 to 2 means the same value in Names, in a preset's row and in every values
 * array.
 */
#include "game/race/live/SkiSettings.h"

#include "engine/foundation/core/String.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/settings/profile/ProfileConfig.h"

#include <string>

using Fm3::String;

const char* const SkiSettings::Names[3] = {"carve", "grip", "speed"};
// Each row adds up to 100, for example 35 + 50 + 15.
const int SkiSettings::Presets[4][3] = {{74, 26, 0}, {35, 50, 15}, {25, 15, 60}, {33, 33, 34}};

namespace
{

String Slider(int i)
{
    return String((std::string(SkiSettings::Names[i]) + "_slide").c_str());
}

} // namespace

bool SkiSettings::FromCommand(const String& name, Fm3::GuiDialog* dialog, int values[3])
{
    for (int p = 0; p < 4; ++p)
    {
        if (name == String(("preset" + std::to_string(p)).c_str()))
        {
            for (int i = 0; i < 3; ++i)
                values[i] = Presets[p][i];
            return true;
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        const std::string value = Names[i];
        const bool field = name == String(value.c_str());
        if (field || name == Slider(i))
        {
            // All three widgets of the kind are read, not only the changed one, so the balancing
            // starts from what the dialog shows. Without a dialog, or where an element is not
            // found, the value passed in stays.
            for (int j = 0; j < 3 && dialog; ++j)
            {
                if (field)
                {
                    auto* input = dynamic_cast<Fm3::GuiInput*>(
                        dialog->FindElement(String(Names[j]), Fm3::GuiInput::ClassType()));
                    values[j] = input ? input->GetIntValue() : values[j];
                }
                else
                {
                    auto* slider = dynamic_cast<Fm3::GuiSlider*>(
                        dialog->FindElement(Slider(j), Fm3::GuiSlider::ClassType()));
                    // The cast drops the fraction, so a slider at 41.9 gives 41.
                    values[j] = slider ? static_cast<int>(slider->GetValue()) : values[j];
                }
            }
            RaceLiveMode::BalanceSkiValues(values[0], values[1], values[2], i);
            return true;
        }
        const bool plus = name == String((value + "_plus").c_str());
        if (plus || name == String((value + "_minus").c_str()))
        {
            // The step has no bounds here: a 0 stepped down reaches BalanceSkiValues as -1.
            values[i] += plus ? 1 : -1;
            RaceLiveMode::BalanceSkiValues(values[0], values[1], values[2], i);
            return true;
        }
    }
    return false;
}

void SkiSettings::Show(Fm3::GuiDialog* dialog, Profile* profile, const int values[3], bool fields)
{
    for (int i = 0; i < 3 && dialog; ++i)
    {
        if (fields)
            dialog->SetElementNumber(String(Names[i]), values[i], 1, Fm3::GuiInput::ClassType(),
                                     std::u16string());
        dialog->SetSliderValue(Slider(i), static_cast<float>(values[i]));
    }
    // The profile is written even when there is no dialog to show the values in.
    ProfileConfig::SetSkiCarve(profile, values[0]);
    ProfileConfig::SetSkiGrip(profile, values[1]);
    ProfileConfig::SetSkiSpeed(profile, values[2]);
}

void SkiSettings::ShowPreset(Fm3::GuiDialog& dialog, const int values[3])
{
    // Preset 3 is the fallback and is not compared: 74, 26, 0 selects preset0, while 70, 30, 0
    // matches no row and selects preset3.
    int preset = 3;
    for (int p = 0; p < 3; ++p)
    {
        if (values[0] == Presets[p][0] && values[1] == Presets[p][1] && values[2] == Presets[p][2])
            preset = p;
    }
    dialog.SelectButton(String(("preset" + std::to_string(preset)).c_str()), true);
    dialog.SetElementNumber(String("sum"), values[0] + values[1] + values[2], 1, Fm3::GuiText::ClassType(),
                            u"%");
}
