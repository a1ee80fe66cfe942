/*
 * Runs a mode through the states on its stack. Updates, events, notifications and token
 * replacement enter at the bottom state, and the states' defaults carry them upwards. States have
 * to be registered before SetState can find them by type name; the stack then does the switch and
 * calls their Leave and Enter.
 */
#include "engine/runtime/mode/Mode.h"

#include "engine/foundation/log/Log.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/Event.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

Mode::Mode() : mpStack(nullptr)
{
    mpStack = new ModeStack(this);
}

// Deleting the stack calls no Leave; Deactivate does that, so it has to run first if the active
// state is to close its dialog.
Mode::~Mode()
{
    delete mpStack;
}

void Mode::Update(double frameTime)
{
    ModeState* bottom = mpStack->GetBottom();
    if (bottom)
        bottom->Update(frameTime);
}

void Mode::OnEvent(Event* event)
{
    ModeState* bottom = mpStack->GetBottom();
    if (!event || !bottom)
        return;
    if (event->mpTargetState && event->mpTargetState != bottom)
    {
        Log::Warning("received networkevent for inactive state, now active '%s'",
                     bottom->GetType()->GetName());
        return;
    }
    bottom->OnEvent(event);
}

void Mode::OnCommand(GuiElement* command)
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    if (application)
        application->OnCommand(command);
}

void Mode::Activate()
{
}

void Mode::Deactivate()
{
    // Each PopState calls the top state's Leave while the GUI still has its dialog; whatever
    // dialogs are left are closed afterwards.
    while (mpStack->GetDepth() > 0)
        mpStack->PopState();
    GuiSystemInterface* gui = System::CurrentGuiSystem();
    if (gui)
        gui->CloseAllDialogs();
}

void Mode::ReplaceTokens(std::u16string& text)
{
    ModeState* bottom = mpStack->GetBottom();
    if (bottom)
        bottom->ReplaceTokens(text);
}

void Mode::Notify(int notification)
{
    ModeState* bottom = mpStack->GetBottom();
    if (bottom)
        bottom->Notify(notification);
}

// Choosing the state that is already on top makes it leave and enter again. An unknown type leaves
// the stack as it is.
void Mode::SetState(const Rtti* type)
{
    if (!type)
        return;
    Pointer<ModeState>* state = mpStack->GetRegistry().Find(String(type->GetName()));
    if (state && *state)
        mpStack->ReplaceTopState(*state);
}

void Mode::RegisterState(ModeState* state)
{
    if (!state)
        return;
    // Held here, so that a refused state nobody else holds is freed.
    const Pointer<ModeState> entry(state);
    state->SetStack(mpStack);
    mpStack->GetRegistry().Insert(String(state->GetType()->GetName()), entry);
}

bool Mode::IsTopState(const Rtti* type) const
{
    ModeState* top = mpStack->GetTop();
    return top && top->GetType() == type;
}

// Judges by type, not by object: a second object of the top state's type would also count as
// active.
bool Mode::IsStateActive(const ModeState* state) const
{
    return state && IsTopState(state->GetType());
}

} // namespace Fm3
