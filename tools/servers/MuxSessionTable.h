#pragma once

#include "tools/servers/MuxServedSession.h"
#include "tools/servers/MuxSession.h"
#include "tools/servers/MuxSessionIds.h"

#include <chrono>
#include <map>
#include <memory>

namespace Fm3
{

// The sessions a MuxSessionServer serves, by id: each new one given an id
// drawn at random that no session holds, room made for it at the bound by
// ending a session MuxSessionRoom picks, and the one opened last kept for a
// push that names none. Not thread-safe: the serving thread changes it
// under the server's lock, and reads it alone without.
class MuxSessionTable
{
public:
    using Sessions = std::map<MuxSessionId, std::unique_ptr<MuxServedSession>>;

    // The random bits the ids are drawn from (the system's random bytes
    // unless set).
    void SetIdSource(MuxSessionIds::Source source) { idSource = std::move(source); }

    // The session of the id, or null.
    MuxServedSession* Find(MuxSessionId id) const;
    bool Owns(MuxSessionId id, const MuxServedSession* session) const;
    // An id for a new session that none holds; 0 when no random bits are to
    // be had.
    MuxSessionId DrawId() const;
    // The session (its id drawn) joins the table as the newest.
    MuxServedSession* Add(std::unique_ptr<MuxServedSession> session);
    // The session leaves the table; null when there is none of the id.
    std::unique_ptr<MuxServedSession> Remove(MuxSessionId id);
    // Every session leaves the table.
    Sessions TakeAll();
    // The session to end to make room for an open at the bound, picked by
    // MuxSessionRoom; 0 when none may end.
    MuxSessionId Victim(std::chrono::steady_clock::time_point now) const;

    std::size_t Size() const { return sessions.size(); }
    MuxSessionId GetNewest() const { return newest; }
    Sessions::const_iterator begin() const { return sessions.begin(); }
    Sessions::const_iterator end() const { return sessions.end(); }

private:
    Sessions sessions;
    // The session opened last while it lasts.
    MuxSessionId newest = 0;
    MuxSessionIds::Source idSource = MuxSessionIds::RandomBits;
};

} // namespace Fm3
