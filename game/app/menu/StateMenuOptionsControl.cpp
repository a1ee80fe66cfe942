/*
 * Shows the key bindings of the active profile and lets the player change them one at a time.
 * Choosing a binding opens the key box; while mpKeyBox is set, Update polls the input devices, and
 * the first key found closes the box and goes into keyCodes and the profile. keyCodes mirrors the
 * profile for the labels and for the search for shared keys. OnEvent then holds back the answering
 * device's key events, so that the answer does not act on the page as well.
 */
#include "game/app/menu/StateMenuOptionsControl.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/settings/profile/ProfileConfig.h"

#include <string>

FM3_IMPLEMENT_TYPE(StateMenuOptionsControl, "StateMenuOptionsControl", StateMenuMode)

namespace StateMenuOptionsControlLocal
{

// The bindings in binding order: the button and the profile's accessors.
struct Binding
{
    // Serves both as the name of the page's button and as the source of its label id;
    // TellSharedKey cuts off the first four characters, so a name has to begin with "key_".
    const char* element;
    int (*get)(Profile*);
    bool (*set)(Profile*, int);
};

// The position in this table is also the index into keyCodes and the value of binding, so an entry
// added here needs BindingCount to grow with it.
constexpr Binding Bindings[StateMenuOptionsControl::BindingCount] = {
    {"key_left", &ProfileConfig::GetKeyLeft, &ProfileConfig::SetKeyLeft},
    {"key_right", &ProfileConfig::GetKeyRight, &ProfileConfig::SetKeyRight},
    {"key_accel", &ProfileConfig::GetKeyAccel, &ProfileConfig::SetKeyAccel},
    {"key_break", &ProfileConfig::GetKeyBreak, &ProfileConfig::SetKeyBreak},
    {"key_jump", &ProfileConfig::GetKeyJump, &ProfileConfig::SetKeyJump},
    {"key_carve", &ProfileConfig::GetKeyCarve, &ProfileConfig::SetKeyCarve},
    {"key_camera", &ProfileConfig::GetKeyCamera, &ProfileConfig::SetKeyCamera},
    {"key_nexttrack", &ProfileConfig::GetKeyNext, &ProfileConfig::SetKeyNext},
    {"key_prevtrack", &ProfileConfig::GetKeyPrev, &ProfileConfig::SetKeyPrev},
};

// The engine key id of Escape.
constexpr int EscapeKeyId = 16;

} // namespace StateMenuOptionsControlLocal

void StateMenuOptionsControl::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    OpenPage("optionscontrol");
    mpKeyBox = nullptr;
    sharedKeyPending = false;
    answeringDevice = -1;
    binding = 0;
    mpProfile = GetActiveProfile();
    // Read afresh from the profile at each entry, which is how the values show up after "reset".
    for (int i = 0; i < BindingCount; ++i)
        keyCodes[i] = StateMenuOptionsControlLocal::Bindings[i].get(mpProfile);
    RefreshLabels();
}

void StateMenuOptionsControl::RefreshLabels()
{
    Fm3::System* system = Fm3::System::Current();
    if (!system || !mpDialog || !mpDialog->IsKindOf(Fm3::GuiDialog::ClassType()))
        return;
    auto* dialog = static_cast<Fm3::GuiDialog*>(mpDialog);
    for (int i = 0; i < BindingCount; ++i)
        dialog->SetElementText(Fm3::String(StateMenuOptionsControlLocal::Bindings[i].element),
                               system->GetKeyName(keyCodes[i]), Fm3::GuiText::ClassType());
}

bool StateMenuOptionsControl::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    if (name == Fm3::String("back"))
    {
        if (MenuMode* menu = GetMenuMode())
            menu->optionsFlag = true;
        GoTo(StateMenuOptions::ClassType());
        return true;
    }
    // The "okay" of the box over the page.
    if (name == Fm3::String("okay"))
    {
        Fm3::GuiElement* box = command->GetDialog();
        // The page itself is never closed here, even when the "okay" comes from one of its own
        // elements.
        if (box && box != mpDialog)
            CloseBox(box);
        return true;
    }
    if (name == Fm3::String("reset"))
    {
        // Leaves and enters by hand instead of through GoTo, as the state stays the same: the old
        // page closes, the keys are reset, and Enter opens a new page with the new codes.
        Leave(this);
        ProfileConfig::ResetKeys(mpProfile);
        Enter(this);
        return true;
    }
    for (int i = 0; i < BindingCount; ++i)
    {
        if (!(name == Fm3::String(StateMenuOptionsControlLocal::Bindings[i].element)))
            continue;
        // Remembered for Update, which learns only later which key was pressed.
        binding = i;
        if (Fm3::GuiSystem* gui = GetGui())
            gui->SetAlias(Fm3::String("monolog_message"), Fm3::String("message_hitkey_escape"));
        Fm3::GuiDialog* box = OpenBox(Fm3::String("monolog"));
        if (box)
            box->SetPlacement(1, 1, 0.0f);
        // A box that could not be made leaves this null, and then no key is polled.
        mpKeyBox = box;
        return true;
    }
    return ModeState::OnCommand(command);
}

void StateMenuOptionsControl::Update(double frameTime)
{
    ModeState::Update(frameTime);
    // The notice takes this update for itself; polling would go on with the next one.
    if (sharedKeyPending)
    {
        sharedKeyPending = false;
        ShowMessageBox("optionscontrol_shared_message");
        return;
    }
    Fm3::System* system = Fm3::System::Current();
    if (!mpKeyBox || !system)
        return;
    const int devices = system->GetInputDeviceCount();
    // With several keys down, the lowest device and then its lowest scan code wins.
    for (int device = 0; device < devices; ++device)
    {
        for (int scanCode = 0; scanCode < 256; ++scanCode)
        {
            if (!system->IsDeviceKeyDown(device, scanCode))
                continue;
            // Closed before the Escape test, so that Escape ends the polling too; it leaves the
            // old binding in place.
            CloseBox(mpKeyBox);
            answeringDevice = device;
            if (system->GetKeyId(scanCode) == StateMenuOptionsControlLocal::EscapeKeyId)
                return;
            // Device and scan code share one number. Scan code 30 is 30 on device 0 and 286 on
            // device 1 (1 * 256 + 30), so the same key on two devices does not count as shared.
            keyCodes[binding] = device * 256 + scanCode;
            // Changes the profile in memory only; the save comes with "back" in the options menu.
            StateMenuOptionsControlLocal::Bindings[binding].set(mpProfile, keyCodes[binding]);
            RefreshLabels();
            TellSharedKey();
            return;
        }
    }
}

void StateMenuOptionsControl::TellSharedKey()
{
    // The key keeps serving the other actions as well; the player is told
    // which ones, so that none of them changes by surprise.
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return;
    std::u16string message;
    gui->GetText(message, Fm3::String("optionscontrol_shared"));
    bool shared = false;
    for (int i = 0; i < BindingCount; ++i)
    {
        // Skips the binding just changed, which would otherwise match itself.
        if (i == binding || keyCodes[i] != keyCodes[binding])
            continue;
        std::u16string label;
        const std::string element = StateMenuOptionsControlLocal::Bindings[i].element;
        // "key_left" becomes "optionscontrol_label_left".
        gui->GetText(label, Fm3::String(("optionscontrol_label_" + element.substr(4)).c_str()));
        message += u"<br/>" + label;
        shared = true;
    }
    if (!shared)
        return;
    // Puts the finished text under the id that Update later hands to ShowMessageBox.
    gui->SetTextOverride(Fm3::String("optionscontrol_shared_message"), message);
    // Opened once the key box has gone, at the next update.
    sharedKeyPending = true;
}

void StateMenuOptionsControl::OnEvent(Fm3::Event* event)
{
    if (answeringDevice >= 0 && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto* key = static_cast<const Fm3::KeyEvent*>(event);
        if (key->device == answeringDevice)
        {
            // The event with state 0 ends the holding back but is itself still swallowed. Key
            // events of other devices pass through all the while.
            if (key->state == 0)
                answeringDevice = -1;
            return;
        }
    }
    ModeState::OnEvent(event);
}
