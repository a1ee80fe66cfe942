/*
 * Owns the sessions in a map and lends out plain pointers, good until Remove or TakeAll hands the
 * ownership back to the caller. Victim only names a session: the caller removes it.
 */
#include "tools/servers/MuxSessionTable.h"

#include "tools/servers/MuxSessionRoom.h"

#include <vector>

namespace Fm3
{

MuxServedSession* MuxSessionTable::Find(MuxSessionId id) const
{
    const auto found = sessions.find(id);
    return found == sessions.end() ? nullptr : found->second.get();
}

bool MuxSessionTable::Owns(MuxSessionId id, const MuxServedSession* session) const
{
    // The pointer is compared, never followed, so one to a session already destroyed may be asked
    // about.
    const auto found = sessions.find(id);
    return found != sessions.end() && found->second.get() == session;
}

MuxSessionId MuxSessionTable::DrawId() const
{
    return MuxSessionIds::Draw([this](MuxSessionId id) { return sessions.count(id) != 0; }, idSource);
}

MuxServedSession* MuxSessionTable::Add(std::unique_ptr<MuxServedSession> session)
{
    // Taken before the move empties the unique_ptr. The id must be free, since emplace keeps an
    // entry already there.
    MuxServedSession* added = session.get();
    newest = added->id;
    sessions.emplace(added->id, std::move(session));
    return added;
}

std::unique_ptr<MuxServedSession> MuxSessionTable::Remove(MuxSessionId id)
{
    const auto found = sessions.find(id);
    if (found == sessions.end())
        return nullptr;
    std::unique_ptr<MuxServedSession> removed = std::move(found->second);
    sessions.erase(found);
    // No older session moves up: with 5 then 8 added, removing 8 leaves 0, though 5 is still
    // served.
    if (newest == id)
        newest = 0;
    return removed;
}

MuxSessionTable::Sessions MuxSessionTable::TakeAll()
{
    Sessions taken;
    taken.swap(sessions);
    newest = 0;
    return taken;
}

MuxSessionId MuxSessionTable::Victim(std::chrono::steady_clock::time_point now) const
{
    std::vector<MuxSessionRoom::Activity> activity;
    activity.reserve(sessions.size());
    for (const auto& [id, session] : sessions)
        activity.push_back({id, session->requested, session->lastRequest});
    return MuxSessionRoom::Victim(activity, now);
}

} // namespace Fm3
