/*
 * Entering shows the menu dialog and, after a recording, first reports the written pictures in the
 * log and in the menu's message text. The batch command builds one getghost job from the mode's
 * track or tournament, queues it with the mode and asks for the next job; the exit command shuts
 * the system down.
 */
#include "game/race/tv/StateRaceTvMenu.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/system/System.h"
#include "game/race/tv/StateRaceTvGetGhost.h"
#include "game/race/tv/TvMode.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceTvMenu, "StateRaceTvMenu", StateRaceTvMode)

namespace TvMenuParts
{

// Link animation 4 flips a dialog in.
constexpr int FlipIn = 4;
// A batch records the first of the ranking.
constexpr int BatchRank = 1;

} // namespace TvMenuParts

void StateRaceTvMenu::Enter(Fm3::ModeState* previous)
{
    StateRaceTvMode::Enter(previous);
    TvMode* mode = GetTvMode();
    // Must be read before the flag is cleared below, as the count is 0 without it. Only full
    // groups of frames count: at 16 frames per picture, a counter of 410 gives 25 pictures and
    // leaves 10 frames out.
    const int images = mode && mode->recordingImages && mode->framesPerImage > 0
                           ? mode->frameCounter / mode->framesPerImage
                           : 0;
    // Cleared so that entering the menu again does not report the same recording twice.
    if (mode)
        mode->recordingImages = 0;
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    // A recording that ended says what it wrote, and where.
    if (images > 0)
    {
        // With the error code passed in, a failed lookup gives an empty folder text instead of an
        // exception.
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).string();
        const std::string first = std::string(TvMode::ImageName(mode->imagePrefix, 0).GetText()) + ".jpg";
        // Pictures are numbered from 0, so the last of 25 has number 24.
        const std::string last =
            std::string(TvMode::ImageName(mode->imagePrefix, images - 1).GetText()) + ".jpg";
        Fm3::Log::Info("tvmode: %d pictures written to %s, %s to %s", images, folder.c_str(), first.c_str(),
                       last.c_str());
        if (gui)
        {
            std::u16string text;
            gui->GetText(text, String("tvmenu_done"));
            // Set before the dialog is created below, so the message is in place by then.
            gui->SetTextOverride(String("tvmenu_message"), DoneText(text, images, folder, first, last));
        }
    }
    if (gui)
        SetDialog(gui->CreateDialog(String("tvmenu"), false, String(), TvMenuParts::FlipIn));
}

std::u16string StateRaceTvMenu::DoneText(std::u16string text, int images, const std::string& folder,
                                         const std::string& first, const std::string& last)
{
    // The text is a copy, so the caller's stays as it was. For 25 pictures, "[count] files"
    // becomes "25 files".
    const std::pair<const char16_t*, std::string> tokens[] = {
        {u"[count]", std::to_string(images)}, {u"[folder]", folder}, {u"[first]", first}, {u"[last]", last}};
    for (const auto& [token, value] : tokens)
    {
        std::u16string wide;
        Fm3::Utf8ToWide(wide, value.c_str());
        Fm3::ReplaceAllWide(text, token, wide);
    }
    return text;
}

void StateRaceTvMenu::Leave(Fm3::ModeState* next)
{
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    // Hidden only when both the GUI and the dialog exist, and before the base state leaves.
    if (auto* dialog = dynamic_cast<Fm3::GuiDialog*>(GetDialog()); gui && dialog)
        gui->HideDialog(dialog);
    StateRaceTvMode::Leave(next);
}

bool StateRaceTvMenu::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("batch"))
    {
        StartBatch();
        return true;
    }
    if (name == String("exit"))
    {
        Fm3::System::Shutdown(0, "TvMode Exit");
        return true;
    }
    return StateRaceTvMode::OnCommand(command);
}

void StateRaceTvMenu::StartBatch()
{
    TvMode* mode = GetTvMode();
    if (!mode)
        return;
    // Track 12 without a tournament (-1) gives "track12_tournament-1_rank1_". Three ints of at
    // most 11 characters each fit well within the 96.
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "track%i_tournament%i_rank%i_", mode->trackId, mode->tournamentId,
                  TvMenuParts::BatchRank);
    auto* job = new StateRaceTvGetGhost(String(prefix), mode->tournamentId);
    Fm3::NetworkCommand command;
    const std::u16string rank = u"1";
    // Tournament 0 counts as a tournament; only a negative id asks by track and weather.
    if (mode->tournamentId >= 0)
        Fm3::BuildGetGhostCommandForTournament(command, 3, rank, mode->tournamentId);
    else
        Fm3::BuildGetGhostCommand(command, 3, rank, mode->trackId, mode->weather);
    // The command goes in before NextJob, because the job sends its request as soon as it is
    // entered.
    job->GetRequest().AddCommand(command);
    mode->AddJob(job);
    mode->NextJob();
}
