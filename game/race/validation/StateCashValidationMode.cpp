/*
 * Holds what the requesting states share: reading a reply and timing the next request. HandleReply
 * either starts a received run or sets retryTime, and UpdateRetry, called every frame by those
 * states, sends the request once that time has passed.
 */
#include "game/race/validation/StateCashValidationMode.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/network/mmx/MmxConnection.h"
#include "game/race/cashnet/CashCmdValGetRace.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/StateCashValidate.h"

FM3_IMPLEMENT_TYPE(StateCashValidationMode, "StateCashValidationMode", Fm3::ModeState)

CashValidationMode* StateCashValidationMode::GetValidationMode() const
{
    return dynamic_cast<CashValidationMode*>(GetMode());
}

void StateCashValidationMode::HandleReply(CashCommand& command, bool getRace)
{
    const int code = command.GetErrorCode();
    if (code >= 2 && code <= 99)
        retryTime += CashValidationMode::RetryDelay;
    auto* race = dynamic_cast<CashCmdValGetRace*>(&command);
    CashValidationMode* mode = GetValidationMode();
    if (!race || !getRace || !mode)
        return;
    if (code == 0)
    {
        Fm3::String data;
        Fm3::WideToAsciiString(data, race->GetData());
        // The run joins the end of the queue before NextRace takes the front one.
        mode->AddRace(new StateCashValidate(race->GetBestTime(), race->GetHash(), data));
        mode->NextRace();
    }
    else if (code == 1000)
        retryTime = static_cast<std::int32_t>(CashValidationMode::GetApplicationTime()) +
                    CashValidationMode::RetryDelay;
}

void StateCashValidationMode::UpdateRetry(bool reopen)
{
    if (retryTime == 0 || CashValidationMode::GetApplicationTime() <= retryTime)
        return;
    // Without a connection the retry time stays set, so the next update tries again.
    Fm3::MmxConnection* connection = CashValidationMode::GetConnection();
    if (!connection)
        return;
    if (reopen && connection->IsClosed())
        connection->Open(true);
    connection->AddRequest(new CashCmdValGetRace(this));
    connection->SendBatch();
    // Cleared so that the request goes out once; a later reply may set it again.
    retryTime = 0;
}
