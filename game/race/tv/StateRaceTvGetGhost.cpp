#include "game/race/tv/StateRaceTvGetGhost.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/RaceData.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/tv/StateRaceTvReplay.h"
#include "game/race/tv/TvMode.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceTvGetGhost, "StateRaceTvGetGhost", StateRaceTvMode)

namespace TvGetGhostParts
{

// The login of the active profile with the developer version text; the
// paid-track parameter does not go with it. False without a login.
Fm3::NetworkSession* LogIn()
{
    RaceHost* host = RaceHost::Get();
    Fm3::NetworkSession* session = host ? host->GetSession() : nullptr;
    if (!session)
        return nullptr;
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    Fm3::ParameterList* options = application ? application->GetParameters() : nullptr;
    Profile* profile = host->GetActiveProfile();
    String digest;
    String legacyDigest;
    ProfileConfig::GetPasswords(profile, digest, legacyDigest);
    session->SetLogin(options ? options->GetValue(String("edition")) : String(),
                      options ? options->GetValue(String("language")) : String(),
                      ProfileConfig::GetNickname(profile), digest, legacyDigest,
                      String(Fm3::DeveloperVersionHash));
    session->RemoveParameter(String("paidtrack"));
    return session;
}

// The run of a race-data text; null, with the log line, when it does not
// decode.
Fm3::Pointer<RaceData> DecodeRun(const std::u16string& raceData)
{
    String text;
    Fm3::Pointer<RaceData> run;
    if (!raceData.empty() && Fm3::WideToAsciiString(text, raceData))
        run = RaceDataText::Decode(text);
    if (!run)
        Fm3::Log::Error("could not create car, got invalid ghost data");
    return run;
}

} // namespace TvGetGhostParts

StateRaceTvGetGhost::StateRaceTvGetGhost(const String& prefix, int tournament)
    : request(std::make_shared<Fm3::NetworkRequest>()), tournamentId(tournament), imagePrefix(prefix),
      imagesPerSecond(ImagesPerSecond), framesPerImage(FramesPerImage), flag(1)
{
}

StateRaceTvGetGhost::~StateRaceTvGetGhost() = default;

void StateRaceTvGetGhost::Enter(Fm3::ModeState* previous)
{
    StateRaceTvMode::Enter(previous);
    TvMode* mode = GetTvMode();
    if (!mode)
        return;
    mode->RemoveAllAvatars();
    Fm3::NetworkSession* session = TvGetGhostParts::LogIn();
    if (!session)
    {
        Fm3::Log::Error("getghost failed");
        // Held while the job makes way for the next.
        const Fm3::Pointer<Fm3::ModeState> self(this);
        mode->NextJob();
        return;
    }
    session->Send(request, mode, this);
}

void StateRaceTvGetGhost::OnEvent(Fm3::Event* event)
{
    TvMode* mode = GetTvMode();
    if (!mode || !event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
    {
        StateRaceTvMode::OnEvent(event);
        return;
    }
    const auto& answer = static_cast<const Fm3::SessionEvent&>(*event);
    // Held while the job makes way for the replay or the next job.
    const Fm3::Pointer<Fm3::ModeState> self(this);
    Fm3::NetworkRequest* answered = answer.mpRequest;
    // A batch that failed as a whole (no answer, or one that did not read)
    // carries a result of 0 too: it fails the job all the same.
    const bool failed = answer.result != 0 || !answered || answered->GetStatus() != Fm3::NetworkRequest::StatusOk;
    if (failed)
    {
        Fm3::Log::Error("getghost failed");
        mode->NextJob();
        return;
    }
    if (!AcceptAnswer(*mode, *answered))
        mode->NextJob();
}

bool StateRaceTvGetGhost::AcceptAnswer(TvMode& mode, Fm3::NetworkRequest& answered)
{
    Fm3::Pointer<RaceData> runs[2];
    int parsed = 0;
    for (int i = 0; i < answered.GetCommandQuantity(); ++i)
    {
        const Fm3::NetworkCommand& command = answered.GetCommand(i);
        if (command.GetName() != String("getghost"))
            continue;
        std::u16string raceData;
        std::u16string ghostName;
        Fm3::Array<Fm3::GhostListEntry> rows;
        const int side = parsed++;
        if (!Fm3::ParseGetGhostResponse(raceData, command, ghostName, rows))
            continue;
        if (side < 2)
            runs[side] = TvGetGhostParts::DecodeRun(raceData);
        mode.ghostRows = rows;
    }
    mode.ReplaceGhosts(runs[0], runs[1]);
    // Without a run the replay would wait for an end that never comes.
    if (mode.GetGhostCount() == 0)
    {
        Fm3::Log::Error("getghost failed: no run to replay");
        return false;
    }
    mode.BeginRecording(imagePrefix, imagesPerSecond, framesPerImage);
    mode.SetState(&StateRaceTvReplay::ClassType());
    return true;
}
