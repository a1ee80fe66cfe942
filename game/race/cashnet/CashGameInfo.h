#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class MmxNameValueList;
} // namespace Fm3

// One match of the cash lobby as the update push carries it. Texts start as
// "-", numbers as 0; a key that is not pushed leaves its field so.
struct CashGameInfo
{
    // One side of the match. The own side's name and both sides' time texts
    // are not pushed: the cash mode fills them in.
    struct Player
    {
        std::u16string name = u"-";
        std::u16string status = u"-";
        std::u16string firstTimeText = u"-";
        // Milliseconds.
        std::int32_t firstTime = 0;
        std::u16string secondTimeText = u"-";
        // Milliseconds; the one the match details show.
        std::int32_t secondTime = 0;
        std::u16string crashesText = u"-";
        std::int32_t crashes = 0;
    };

    // The record of index i (0 to 4): its keys are the names with i in
    // decimal right after them ("matchid0", "ma3"). The match id is read
    // whatever it holds; the caller tests that it is there.
    void Read(const Fm3::MmxNameValueList& list, int i);

    std::u16string matchId = u"-";
    std::u16string state = u"-";
    std::u16string ante = u"-";
    std::u16string date = u"-";
    std::u16string profit = u"-";
    Player own;
    Player opponent;
};

// The lobby's matches: grown one record (or a tenth) at a time.
using CashMatchList = Fm3::Array<CashGameInfo>;
