/*
 * Ties five volume sliders to the active profile through three parallel tables: name, getter and
 * setter share one index, which is also the slider's index in the dialog. OnLoaded looks the
 * sliders up and fills them from the profile; after that SendCommand carries values the other way,
 * from a moved slider to the profile. The profile is looked up afresh for each of these passes, so
 * no pointer to it is kept.
 */
#include "game/app/menu/OptionsSoundMenuDialog.h"

#include "engine/gui/widget/GuiSlider.h"
#include "engine/runtime/system/System.h"
#include "engine/services/sound/SoundRenderer.h"
#include "game/app/Game.h"
#include "game/settings/profile/ProfileConfig.h"

namespace OptionsSoundMenuDialogLocal
{

// The sliders' names, each also the profile's volume attribute.
constexpr const char* SliderNames[OptionsSoundMenuDialog::SliderCount] = {"global", "avatar", "effects",
                                                                          "interface", "music"};
using Getter = float (*)(Profile*);
using Setter = bool (*)(Profile*, float);
// Same order as SliderNames: entry i must read the volume that name i stands for.
constexpr Getter Getters[OptionsSoundMenuDialog::SliderCount] = {
    &ProfileConfig::GetGlobalVolume, &ProfileConfig::GetAvatarVolume, &ProfileConfig::GetEffectsVolume,
    &ProfileConfig::GetInterfaceVolume, &ProfileConfig::GetMusicVolume};
// Same order again; an entry out of place would store one slider's value as another volume.
constexpr Setter Setters[OptionsSoundMenuDialog::SliderCount] = {
    &ProfileConfig::SetGlobalVolume, &ProfileConfig::SetAvatarVolume, &ProfileConfig::SetEffectsVolume,
    &ProfileConfig::SetInterfaceVolume, &ProfileConfig::SetMusicVolume};

// The running game's active profile; null without one.
Profile* ActiveProfile()
{
    Fm3::System* system = Fm3::System::Current();
    Game* game = system ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
    return game ? game->GetActiveProfile() : nullptr;
}

} // namespace OptionsSoundMenuDialogLocal

OptionsSoundMenuDialog::OptionsSoundMenuDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml)
    : GuiDialog(gui, xml)
{
}

Fm3::GuiElement* OptionsSoundMenuDialog::Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
{
    return new OptionsSoundMenuDialog(gui, xml);
}

void OptionsSoundMenuDialog::OnLoaded(Fm3::GuiSystem* system)
{
    GuiDialog::OnLoaded(system);
    for (int i = 0; i < SliderCount; ++i)
    {
        // Asking for the GuiSlider type is what makes the cast below valid; a slider not found
        // stays null and is skipped later.
        Fm3::GuiElement* found = FindElement(Fm3::String(OptionsSoundMenuDialogLocal::SliderNames[i]),
                                             Fm3::GuiSlider::ClassType());
        sliders[i] = static_cast<Fm3::GuiSlider*>(found);
    }
    SetSlidersFromProfile();
    if (sliders[0])
    {
        SetFocus(sliders[0]);
        sliders[0]->NotifyObtainFokus();
    }
}

void OptionsSoundMenuDialog::SetSlidersFromProfile()
{
    Profile* profile = OptionsSoundMenuDialogLocal::ActiveProfile();
    for (int i = 0; i < SliderCount; ++i)
    {
        if (sliders[i])
            sliders[i]->SetValue(OptionsSoundMenuDialogLocal::Getters[i](profile), true);
    }
}

void OptionsSoundMenuDialog::SendCommand(Fm3::GuiElement* source)
{
    const Fm3::String command = source ? source->GetName() : Fm3::String();
    Profile* profile = OptionsSoundMenuDialogLocal::ActiveProfile();
    Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer();
    for (int i = 0; i < SliderCount; ++i)
    {
        // A null source gives a default String, which matches none of the names, so source is not
        // null when its type is asked.
        if (!(command == Fm3::String(OptionsSoundMenuDialogLocal::SliderNames[i])) ||
            !source->IsKindOf(Fm3::GuiSlider::ClassType()))
            continue;
        const float value = static_cast<Fm3::GuiSlider*>(source)->GetValue();
        OptionsSoundMenuDialogLocal::Setters[i](profile, value);
        // Index 0 is "global", the one volume that is also passed to the sound output at once.
        if (i == 0 && sound)
            sound->SetMasterVolume(value);
    }
    if (command == Fm3::String("reset"))
    {
        ProfileConfig::ResetSoundSettings(profile);
        SetSlidersFromProfile();
        // Read back from the slider, so the sliders must have been refilled from the reset profile
        // first.
        if (sound && sliders[0])
            sound->SetMasterVolume(sliders[0]->GetValue());
    }
    GuiDialog::SendCommand(source);
}
