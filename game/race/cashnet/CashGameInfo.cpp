/*
 * Fills one match record from a list that holds many, telling them apart by the number at the end
 * of each key. Read makes a key builder for its index and looks up the match's own fields, then
 * the player's under names starting with "m" and the opponent's under names starting with "o".
 */
#include "game/race/cashnet/CashGameInfo.h"

#include "engine/network/mmx/MmxNameValueList.h"
#include "game/race/cashnet/CashFields.h"

#include <string>

namespace
{

// The key of record i: the name with i in decimal right after it.
class IndexedKeys
{
public:
    explicit IndexedKeys(int index) : suffix(std::to_string(index)) {}

    const char* operator()(const char* name)
    {
        // The returned pointer refers to this one buffer and is good only until the next call, so
        // each key must be used before another is built. For index 3, "matchid" becomes
        // "matchid3".
        key = name + suffix;
        return key.c_str();
    }

private:
    std::string suffix;
    std::string key;
};

} // namespace

void CashGameInfo::Read(const Fm3::MmxNameValueList& list, int i)
{
    IndexedKeys key(i);
    // None of the results is checked: a missing key leaves its member as it was, so a reused
    // object keeps its earlier value there.
    CashFields::ReadText(list, key("matchid"), matchId);
    CashFields::ReadText(list, key("state"), state);
    CashFields::ReadText(list, key("ma"), ante);
    CashFields::ReadText(list, key("date"), date);
    CashFields::ReadText(list, key("mp"), profit);

    CashFields::ReadText(list, key("ms"), own.status);
    CashFields::ReadInt(list, key("mtt"), own.firstTime);
    CashFields::ReadInt(list, key("mt"), own.secondTime);
    // The crashes are read twice: as the text shown and as the number.
    CashFields::ReadText(list, key("mc"), own.crashesText);
    // The number follows the lenient rules, so a text of "3x" is kept as shown and counts as 3.
    CashFields::ReadInt(list, key("mc"), own.crashes);

    CashFields::ReadText(list, key("on"), opponent.name);
    CashFields::ReadText(list, key("os"), opponent.status);
    CashFields::ReadInt(list, key("ott"), opponent.firstTime);
    CashFields::ReadInt(list, key("ot"), opponent.secondTime);
    CashFields::ReadText(list, key("oc"), opponent.crashesText);
    CashFields::ReadInt(list, key("oc"), opponent.crashes);
}
