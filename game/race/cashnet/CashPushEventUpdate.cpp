/*
 * Turns one lobby push into typed fields: the error fields in the base first, then balance, antes
 * and top times, and last the matches, found by probing numbered keys.
 */
#include "game/race/cashnet/CashPushEventUpdate.h"

#include "engine/network/mmx/MmxNameValueList.h"
#include "game/race/cashnet/CashFields.h"

#include <string>

FM3_IMPLEMENT_TYPE(CashPushEventUpdate, "CashPushEventUpdate", CashPushEvent)

CashPushEventUpdate::CashPushEventUpdate(const Fm3::MmxNameValueList& pushed) : CashPushEvent(pushed)
{
    CashFields::ReadText(list, "balance", balance);
    CashFields::ReadText(list, "ante0", antes[0]);
    CashFields::ReadText(list, "ante1", antes[1]);
    CashFields::ReadText(list, "ante2", antes[2]);
    CashFields::ReadInt(list, "toptime", topTime);
    CashFields::ReadInt(list, "toptimefast", topTimeFast);
    CashFields::ReadInt(list, "toptimeslow", topTimeSlow);

    // The matches end at the first index without an id.
    for (int i = 0; i < MaxMatches; ++i)
    {
        // With "matchid0", "matchid1" and "matchid3" pushed, two matches are kept: index 2 ends
        // the loop before 3 is tried.
        if (!list.HasName(Fm3::String(("matchid" + std::to_string(i)).c_str())))
            break;
        // A fresh record each turn, so a key this match lacks shows its default and not the
        // previous match's value.
        CashGameInfo match;
        match.Read(list, i);
        matches.Append(match);
    }
}

CashPushEventUpdate::~CashPushEventUpdate() = default;

Fm3::MmxPushEvent* CashPushEventUpdate::Create(const Fm3::MmxNameValueList& pushed)
{
    return new CashPushEventUpdate(pushed);
}
