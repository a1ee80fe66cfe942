/*
 * Static helpers that the cash race states share. They keep no state of their own and work from
 * their arguments, the current System and the RaceHost. Reconnecting joins two of them: a state
 * notes the application time, calls Relogin, and then passes the noted time to OpenTimedOut on
 * each update until the watch ends. For events, TakeServerEvent combines the loss and push tests
 * and may replace the mode's state.
 */
#include "game/race/cash/CashRaceRules.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/race/cashnet/CashPushEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Fm3::String;

namespace CashRaceRulesParts
{

constexpr int KeyEscape = 16;

} // namespace CashRaceRulesParts

// Fractions are cut towards zero (12.9 gives 12) and values beyond the int32 range stop at its
// ends, so the most negative double becomes the lowest int32. NaN has to be sorted out before the
// clamp, which would pass it on to an undefined conversion.
std::int32_t CashRaceRules::WholeSeconds(double seconds)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(seconds))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(seconds), lowest, highest));
}

// At time 100 a deadline of 500 is shown as 340, and one of 300.7 as 300. An unconfirmed game's
// hugely negative deadline wins the min and ends up as the lowest int32.
std::int32_t CashRaceRules::ShownDeadline(double deadline, double now)
{
    return WholeSeconds(std::min(deadline, now + MaxOnlineSeconds));
}

double CashRaceRules::ApplicationTime()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    return application ? application->GetTime() : 0.0;
}

Fm3::MmxConnection* CashRaceRules::Connection()
{
    Fm3::System* system = Fm3::System::Current();
    // The cast also gives null when the system's connection is of another type.
    return system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
}

void CashRaceRules::Relogin(Fm3::ModeState* owner, Fm3::MmxConnection* connection)
{
    if (!connection)
        return;
    // The old session must be gone before Open starts the new one; one that is already closed
    // needs no Destroy.
    if (!connection->IsClosed())
        connection->Destroy();
    connection->Open(true);
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const Fm3::String versionHash = host ? host->GetLoginVersionHash() : Fm3::String();
    // Without a host the login still goes out, with a null profile and an empty version hash.
    connection->AddRequest(CashCmdLogin::Create(owner, profile, versionHash, true));
    connection->SendBatch();
}

// The caller keeps since between calls, and this method resets it to -1 when the watch ends, which
// is why a failure is reported once and not on every update.
bool CashRaceRules::OpenTimedOut(double& since, Fm3::MmxConnection* connection)
{
    if (since < 0.0)
        return false;
    if (connection && connection->IsOpen())
    {
        since = -1.0;
        return false;
    }
    // Both transports failed at once: no need to wait for the limit.
    const bool failed = connection && connection->HasOpenFailed();
    // Exactly OpenTimeLimit still counts as in time: opened at 50, the session fails just after
    // 60. A null connection cannot report a failure, so it waits out the limit too.
    if (!failed && ApplicationTime() - since <= OpenTimeLimit)
        return false;
    since = -1.0;
    if (failed)
    {
        Fm3::Log::Error("the cash-game server cannot be reached");
        return true;
    }
    Fm3::Log::Error("the cash-game server did not confirm the session within %i s",
                    static_cast<int>(OpenTimeLimit));
    return true;
}

std::u16string CashRaceRules::PlayerName(Fm3::Avatar* racer)
{
    if (!racer)
        return std::u16string();
    // A record without player data is skipped, so the avatar's own name is used only when neither
    // record names a player.
    for (const RaceData* run : {racer->GetRecord(), racer->GetRecordedRecord()})
    {
        if (run && run->mpPlayerData)
            return run->mpPlayerData->mName;
    }
    return racer->GetPlayerName();
}

void CashRaceRules::ShowFlag(Fm3::GuiDialog* line, const RaceData* run)
{
    RaceHost* host = RaceHost::Get();
    if (host && run && run->mpPlayerData)
        host->ShowFlag(line, run->mpPlayerData->mEdition);
}

bool CashRaceRules::IsConnectionLoss(const Fm3::Event* event)
{
    return event && (event->IsKindOf(Fm3::MmxBadConnectionEvent::ClassType()) ||
                     event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()));
}

bool CashRaceRules::IsPush(const Fm3::Event* event)
{
    return event && event->IsKindOf(CashPushEvent::ClassType());
}

bool CashRaceRules::TakeServerEvent(CashMode* mode, const Fm3::Event* event)
{
    // Without a mode there is no state to change, so a loss is left to the push test and normally
    // comes back as false.
    if (mode && IsConnectionLoss(event))
    {
        mode->SetState(&StateCashBadConnection::ClassType());
        return true;
    }
    return IsPush(event);
}

bool CashRaceRules::IsEscape(const Fm3::Event* event)
{
    // The kind must be checked before the static_cast below, which does no check itself.
    if (!event || !event->IsKindOf(Fm3::KeyEvent::ClassType()))
        return false;
    const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
    return key.device == 0 && key.state == 0 && key.keyId == CashRaceRulesParts::KeyEscape;
}
