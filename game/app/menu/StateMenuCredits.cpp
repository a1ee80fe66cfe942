/*
 * Scrolls the credits text by elapsed application time and returns to the main menu. Enter records
 * the start time and looks up the text element; Update derives the first visible line from the
 * time since then. Key releases and the "back" command leave early by the same GoTo.
 */
#include "game/app/menu/StateMenuCredits.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/menu/StateMenuMain.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuCredits, "StateMenuCredits", StateMenuMode)

double StateMenuCredits::Now()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    return application ? application->GetTime() : 0.0;
}

void StateMenuCredits::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    OpenPage("credits");
    startTime = Now();
    // Cleared first, so that a page without the text leaves it null; Update then scrolls nothing
    // but still ends on time.
    mpText = nullptr;
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    if (!dialog)
        return;
    mpText = static_cast<Fm3::GuiText*>(dialog->FindElement(String("text"), Fm3::GuiText::ClassType()));
}

void StateMenuCredits::Update(double frameTime)
{
    StateMenuMode::Update(frameTime);
    const double elapsed = Now() - startTime;
    if (elapsed >= ScrollTime)
    {
        GoTo(StateMenuMain::ClassType());
        return;
    }
    // The text is laid out with the page, after it opened; its lines leave
    // the area's top one by one, the last at the end of the scroll time.
    const int lines = mpText ? mpText->GetLineQuantity() : 0;
    const int line = static_cast<int>(elapsed / ScrollTime * (lines + 1));
    if (lines > 0 && line != mpText->GetFirstLine())
        mpText->SetFirstLine(line < lines ? line : lines);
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
    // The base call stands first, so it runs for "back" as well.
    return StateMenuMode::OnCommand(command) || back;
}
