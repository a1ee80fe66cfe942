#include "game/app/menu/StateMenuCredits.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/menu/StateMenuMain.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuCredits, "StateMenuCredits", StateMenuMode)

void StateMenuCredits::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    Fm3::GuiSystem* gui = GetGui();
    Fm3::GuiDialog* dialog = gui ? gui->CreateDialog(String("credits"), false, String(), 3) : nullptr;
    mpDialog = dialog;
    if (dialog)
        dialog->SetPlacement(1, 0, 0.0f);
}

void StateMenuCredits::Update(double frameTime)
{
    StateMenuMode::Update(frameTime);
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    if (dialog && application && dialog->HasAnimator() && dialog->IsAnimationFinished(application->GetTime()))
        GoTo(StateMenuMain::ClassType());
}

void StateMenuCredits::OnEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto* key = static_cast<const Fm3::KeyEvent*>(event);
        if (key->device != 1 && key->state == 0)
        {
            GoTo(StateMenuMain::ClassType());
            return;
        }
    }
    StateMenuMode::OnEvent(event);
}

bool StateMenuCredits::OnCommand(Fm3::GuiElement* command)
{
    const bool back = command && command->GetName() == String("back");
    if (back)
        GoTo(StateMenuMain::ClassType());
    return StateMenuMode::OnCommand(command) || back;
}
