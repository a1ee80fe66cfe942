/*
 * Sends the verdict that the mode stored in level and comment, then waits for the next run. Both
 * requests leave in one batch from Enter, so the fields must be filled before the state is
 * entered. Replies go through the shared HandleReply, and Update repeats only the run request.
 */
#include "game/race/validation/StateCashSetChecked.h"

#include "engine/foundation/log/Log.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "game/race/cashnet/CashCmdValGetRace.h"
#include "game/race/cashnet/CashCmdValSetRace.h"
#include "game/race/validation/CashValidationMode.h"

FM3_IMPLEMENT_TYPE(StateCashSetChecked, "StateCashSetChecked", StateCashValidationMode)

void StateCashSetChecked::Enter(Fm3::ModeState* previous)
{
    StateCashValidationMode::Enter(previous);
    Fm3::MmxConnection* connection = CashValidationMode::GetConnection();
    if (!connection)
        return;
    if (connection->IsClosed())
        connection->Open(true);
    // A run that gave up before the finish (level 3) counts as valid.
    connection->AddRequest(new CashCmdValSetRace(this, level >= 0, comment));
    connection->AddRequest(new CashCmdValGetRace(this));
    connection->SendBatch();
}

void StateCashSetChecked::OnEvent(Fm3::Event* event)
{
    if (!event || !event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
        return;
    auto* command = dynamic_cast<CashCommand*>(static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest);
    if (!command)
        return;
    // A refused verdict is logged but not sent again; the reply still goes on to the common
    // handling.
    if (dynamic_cast<CashCmdValSetRace*>(command) && command->GetErrorCode() != 0)
        Fm3::Log::Error("setrace failed");
    HandleReply(*command, true);
}

void StateCashSetChecked::Update(double frameTime)
{
    // Unlike the first request state, this one reopens a closed connection before it retries.
    UpdateRetry(true);
    StateCashValidationMode::Update(frameTime);
}
