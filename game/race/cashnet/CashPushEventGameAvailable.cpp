/*
 * Adds the acquisition id and the question to the error fields, which the base constructor has
 * already read by then; a static maker returns a new event built from the pushed pairs alone.
 */
#include "game/race/cashnet/CashPushEventGameAvailable.h"

#include "game/race/cashnet/CashFields.h"

FM3_IMPLEMENT_TYPE(CashPushEventGameAvailable, "CashPushEventGameAvailable", CashPushEvent)

CashPushEventGameAvailable::CashPushEventGameAvailable(const Fm3::MmxNameValueList& pushed)
    : CashPushEvent(pushed)
{
    CashFields::ReadInt(list, "acquireid", acquireId);
    CashFields::ReadText(list, "message", message);
}

CashPushEventGameAvailable::~CashPushEventGameAvailable() = default;

Fm3::MmxPushEvent* CashPushEventGameAvailable::Create(const Fm3::MmxNameValueList& pushed)
{
    return new CashPushEventGameAvailable(pushed);
}
