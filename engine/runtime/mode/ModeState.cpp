/*
 * Supplies the default behaviour of a state. Updates, events, notifications and token replacement
 * go to the next state up, found through the stack, and end at the top or when no stack is set.
 * Commands go the other way, out to the mode.
 */
#include "engine/runtime/mode/ModeState.h"

#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

FM3_IMPLEMENT_ROOT_TYPE(ModeState, "Fm3.ModeState")

ModeState::ModeState() : mpStack(nullptr), mpDialog(nullptr)
{
}

ModeState::~ModeState() = default;

// Only forgets the pointer; closing the dialog is the work of Leave, so an override of Leave
// should still call this class's version.
void ModeState::Enter(ModeState*)
{
    mpDialog = nullptr;
}

void ModeState::Leave(ModeState*)
{
    if (mpDialog)
    {
        GuiSystemInterface* gui = System::CurrentGuiSystem();
        if (gui)
            gui->CloseDialog(mpDialog, -1);
    }
    mpDialog = nullptr;
}

void ModeState::Suspend()
{
}

void ModeState::Resume(ModeState*)
{
}

void ModeState::Update(double frameTime)
{
    ModeState* next = mpStack ? mpStack->FindNext(this) : nullptr;
    if (next)
        next->Update(frameTime);
}

void ModeState::OnEvent(Event* event)
{
    if (!mpStack)
        return;
    Mode* mode = mpStack->GetMode();
    // Lower states of another type skip the GUI and just pass the event up, so in such a stack the
    // GUI gets it once, from the top state.
    if (mode && mode->IsStateActive(this))
    {
        GuiSystemInterface* gui = System::CurrentGuiSystem();
        if (gui)
            gui->HandleEvent(event);
    }
    ModeState* next = mpStack->FindNext(this);
    if (next)
        next->OnEvent(event);
}

bool ModeState::OnCommand(GuiElement* command)
{
    Mode* mode = GetMode();
    if (mode)
        mode->OnCommand(command);
    return false;
}

void ModeState::Notify(int notification)
{
    ModeState* next = mpStack ? mpStack->FindNext(this) : nullptr;
    if (next)
        next->Notify(notification);
}

Mode* ModeState::GetMode() const
{
    return mpStack ? mpStack->GetMode() : nullptr;
}

void ModeState::ReplaceTokens(std::u16string& text)
{
    ModeState* next = mpStack ? mpStack->FindNext(this) : nullptr;
    if (next)
        next->ReplaceTokens(text);
}

} // namespace Fm3
