/*
 * Takes the error fields out of the pushed pairs once, at construction, before a derived message's
 * constructor body reads its own keys.
 */
#include "game/race/cashnet/CashPushEvent.h"

#include "game/race/cashnet/CashFields.h"

FM3_IMPLEMENT_TYPE(CashPushEvent, "CashPushEvent", Fm3::MmxPushEvent)

CashPushEvent::CashPushEvent(const Fm3::MmxNameValueList& pushed) : Fm3::MmxPushEvent(pushed)
{
    CashFields::ReadInt(list, "errorcode", errorCode);
    CashFields::ReadText(list, "errormessage", errorMessage);
    CashFields::ReadText(list, "errorurl", errorUrl);
}

CashPushEvent::~CashPushEvent() = default;
