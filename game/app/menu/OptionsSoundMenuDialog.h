#pragma once

#include "engine/gui/dialog/GuiDialog.h"

class TiXmlElement;

namespace Fm3
{
class GuiSlider;
}

// The dialog kind "optionssoundmenu": its five sliders "global", "avatar",
// "effects", "interface" and "music" show the active profile's volumes of
// the same names and write them back as they move; "reset" restores the
// defaults. The master volume of the sound output follows "global".
class OptionsSoundMenuDialog : public Fm3::GuiDialog
{
public:
    OptionsSoundMenuDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml);

    // The factory of the tag "optionssoundmenu".
    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml);

    // Finds the sliders, sets them from the profile and focuses "global".
    void OnLoaded(Fm3::GuiSystem* system) override;
    // A slider's value becomes the profile's volume; "reset" sets the
    // defaults. Every command then goes on to the state.
    void SendCommand(Fm3::GuiElement* source) override;

    // Null for a slider the layout does not have.
    Fm3::GuiSlider* GetSlider(int index) const
    {
        return index >= 0 && index < SliderCount ? sliders[index] : nullptr;
    }

    static constexpr int SliderCount = 5;

private:
    // Every slider found gets the profile's volume of its name.
    void SetSlidersFromProfile();

    // "global", "avatar", "effects", "interface", "music".
    Fm3::GuiSlider* sliders[SliderCount] = {};
};
