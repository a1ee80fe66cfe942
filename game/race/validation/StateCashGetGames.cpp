/*
 * Opens the exchange with the cash server and waits for a first run. Enter clears the racers and
 * sends login and run request in one batch. OnEvent passes replies to the shared HandleReply,
 * which queues a run and starts it, while Update repeats the request when a retry time is due.
 */
#include "game/race/validation/StateCashGetGames.h"

#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "game/race/cashnet/CashCmdValGetRace.h"
#include "game/race/cashnet/CashCmdValLogin.h"
#include "game/race/validation/CashValidationMode.h"

FM3_IMPLEMENT_TYPE(StateCashGetGames, "StateCashGetGames", StateCashValidationMode)

void StateCashGetGames::Enter(Fm3::ModeState* previous)
{
    StateCashValidationMode::Enter(previous);
    CashValidationMode* mode = GetValidationMode();
    if (!mode)
        return;
    mode->RemoveAllAvatars();
    Fm3::MmxConnection* connection = CashValidationMode::GetConnection();
    if (!connection)
        return;
    if (connection->IsClosed())
        connection->Open(true);
    connection->AddRequest(new CashCmdValLogin(this, mode->trackId, mode->weather));
    connection->AddRequest(new CashCmdValGetRace(this));
    connection->SendBatch();
}

void StateCashGetGames::OnEvent(Fm3::Event* event)
{
    if (!event || !event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
        return;
    auto* command = dynamic_cast<CashCommand*>(static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest);
    if (!command)
        return;
    if (dynamic_cast<CashCmdValLogin*>(command))
        loggedIn = 1;
    // Until a login reply has set loggedIn, a reply to the run request is ignored.
    HandleReply(*command, loggedIn != 0);
}

void StateCashGetGames::Update(double frameTime)
{
    // A retry from this state does not reopen a closed connection.
    UpdateRetry(false);
    StateCashValidationMode::Update(frameTime);
}
