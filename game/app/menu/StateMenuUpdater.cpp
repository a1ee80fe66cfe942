#include "game/app/menu/StateMenuUpdater.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/System.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuUpdater, "StateMenuUpdater", StateMenuMode)

void StateMenuUpdater::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return;
    gui->SetAlias(String("messagebox_message"), String("message_updater"));
    gui->SetAlias(String("messagebox_okay"), String("dialog_update"));
    mpDialog = gui->CreateDialog(String("messagebox"), false, String(), 4);
}

String StateMenuUpdater::UpdaterCommand(const Fm3::CommandLine* gameCommandLine)
{
    String command(UpdaterProgram);
    // Argument 1 is the game program itself. An argument holding a blank
    // came from a quoted token, and no token holds a quote followed by a
    // blank, so quoting each gives it back as it is.
    for (int i = 2; gameCommandLine && i < gameCommandLine->GetCount(); ++i)
        command = command + String(" \"") + gameCommandLine->GetArgument(i) + String("\"");
    return command;
}

void StateMenuUpdater::StartUpdater(const char* reason)
{
    Fm3::System* system = Fm3::System::Current();
    const String updater = UpdaterCommand(system ? system->GetCommandLine() : nullptr);
    if (system)
        system->SetExitCommand(updater.GetText());
    const char* arguments = updater.GetText() + String(UpdaterProgram).GetLength();
    Fm3::System::Shutdown(0, "%s%s", reason, arguments);
}

bool StateMenuUpdater::OnCommand(Fm3::GuiElement* command)
{
    if (!command || command->GetName() != String("okay"))
        return StateMenuMode::OnCommand(command);
    StartUpdater("MenuMode Updater Exit: starting Updater.exe");
    return true;
}
