/*
 * Picks, in one pass, the session quiet longest among those not recently active; of equal times
 * the first listed is kept.
 */
#include "tools/servers/MuxSessionRoom.h"

namespace Fm3
{

MuxSessionId MuxSessionRoom::Victim(const std::vector<Activity>& sessions, Clock::time_point now)
{
    const Activity* chosen = nullptr;
    for (const Activity& session : sessions)
    {
        if (session.requested && now - session.since < ActiveWindow)
            continue;
        if (!chosen || session.since < chosen->since)
            chosen = &session;
    }
    return chosen ? chosen->id : 0;
}

} // namespace Fm3
