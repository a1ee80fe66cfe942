/*
 * Answers multiplexer commands carried in HTTP POST bodies and keeps the sessions they open.
 * Respond takes the lock, applies the test switches, ends idle sessions and lets Answer find the
 * session and run the command. Client packets pass through Decode and TakePacket to the handler,
 * whose answers join the queue that DataAnswer sends from. One mutex guards the sessions and
 * records; it is let go only in the waits and around the packet handler, so session state checked
 * before those must be checked again after them.
 */
#include "tools/servers/MuxHttpEmulator.h"

#include "engine/foundation/codec/Codecs.h"
#include "tools/servers/ByteText.h"
#include "tools/servers/MuxServerSession.h"
#include "tools/servers/MuxSessionIds.h"
#include "tools/servers/MuxSessionRoom.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Fm3
{

namespace
{

// Keeps empty fields, so that positions hold: "a&&b" gives "a", "" and "b". Empty text gives one
// empty field, which is why Answer may read fields[0] unchecked.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

std::string ToText(const ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()),
                       static_cast<std::size_t>(bytes.GetQuantity()));
}

} // namespace

// A first id of 0 becomes 1, since a nextId of 0 stands for ids drawn at random.
MuxHttpEmulator::MuxHttpEmulator(MuxSessionId firstSession) : nextId(firstSession == 0 ? 1 : firstSession)
{
}

std::string MuxHttpEmulator::MakeAnswer(const std::string& body)
{
    // The length counts the bytes of the body alone: "ok" goes out with "Content-Length: 2".
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string MuxHttpEmulator::Respond(const std::string& request, std::uint32_t peer)
{
    std::unique_lock<std::mutex> guard(lock);
    const std::size_t headerEnd = request.find("\r\n\r\n");
    const std::string body = headerEnd == std::string::npos ? std::string() : request.substr(headerEnd + 4);
    const std::string line = request.substr(0, request.find("\r\n"));
    // Recorded before the drop and the path check, so the records also hold requests that get no
    // answer or a 404.
    if (keepRecords)
    {
        bodies.push_back(body);
        requestLines.push_back(line);
    }
    // Dropped before Answer runs: the request changes no session, and the client's repeat of it is
    // taken as new.
    if (drop > 0)
    {
        --drop;
        return {};
    }
    // The wait lets go of the lock: the other sessions go on meanwhile.
    if (holding && (body.rfind("receive&", 0) == 0 || body.rfind("sr&", 0) == 0))
        released.wait_for(guard, std::chrono::seconds(5), [&] { return !holding; });
    if (line.rfind("POST ", 0) != 0 || line.find("/mux HTTP/1.0") == std::string::npos)
        return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    // After the wait and before the lookup, so that a request naming a session idle too long finds
    // it gone.
    EndIdle(Now());
    bool dropAnswer = false;
    std::string answer = Answer(guard, body, peer, dropAnswer);
    if (dropAnswer)
        return {};
    // The request has already had its effect on the session; only the text of the answer is
    // replaced. A dropped or 404 request uses up no queued body.
    if (!queuedBodies.empty())
    {
        answer = queuedBodies.front();
        queuedBodies.pop_front();
    }
    return MakeAnswer(answer);
}

std::string MuxHttpEmulator::Answer(std::unique_lock<std::mutex>& guard, const std::string& body,
                                    std::uint32_t peer, bool& dropAnswer)
{
    // "send&7&3&data" has the packet number in field 2 and the data in field 3. In the seven
    // fields of "sr", field 2 is the count the client has, field 3 the packet number and field 6
    // the data.
    const std::vector<std::string> fields = Split(body, '&');
    const std::string& command = fields[0];
    if (command == "open" || command == "cryptoopen")
        return Open(command, body);
    // A request that names a live session is served; one that misses is
    // refused unanswered once its address has missed too often.
    const std::shared_ptr<Session> session = fields.size() > 1 ? Find(fields[1]) : nullptr;
    if (session == nullptr)
    {
        const MuxSessionId named =
            fields.size() > 1 ? static_cast<MuxSessionId>(std::strtoul(fields[1].c_str(), nullptr, 10)) : 0;
        if (!misses.Missed(peer, named))
            dropAnswer = true;
        return "error";
    }
    // Naming the session is enough to keep it from going idle, even when the command is answered
    // "error" below.
    session->lastRequest = Now();
    session->requested = true;
    if ((command == "send" && fields.size() == 4) || (command == "sr" && fields.size() == 7))
    {
        const bool alone = command == "send";
        const int number = std::atoi(fields[alone ? 2 : 3].c_str());
        // On an encrypted session only the key's owner sends, resends or is
        // refused.
        std::string bytes;
        if (!Decode(*session, number, fields[alone ? 3 : 6], bytes))
        {
            // Only a session with a key counts the failure as a miss; without one, bad six-bit
            // text is just answered "error".
            if (session->hasKey && !misses.Missed(peer, session->id))
                dropAnswer = true;
            return "error";
        }
        // With nextPacket at 3, packet 4 is refused here, while 3 (new) and 2 (sent again) go on
        // to TakePacket.
        if (number > session->nextPacket)
            return Refuse(*session, number);
        if (!TakePacket(guard, session, number, bytes, dropAnswer))
            return "error";
        // The handler's answers are already in the queue, so an "sr" can carry the reply to its
        // own packet. The session may have ended meanwhile; the shared pointer keeps it valid.
        return alone ? "ok" : DataAnswer(*session, std::atoi(fields[2].c_str()));
    }
    if (command == "receive" && fields.size() == 5)
        return DataAnswer(*session, std::atoi(fields[2].c_str()));
    if (command == "close" && fields.size() == 2)
    {
        End(session->id);
        return "close";
    }
    return "error";
}

std::string MuxHttpEmulator::Open(const std::string& command, const std::string& body)
{
    auto session = std::make_shared<Session>();
    if (command == "cryptoopen")
    {
        // Read before room is made, so that an open with a bad key costs no other session its
        // place.
        if (!keys.ReadSessionKey(body + " ", session->key))
            return "error";
        session->hasKey = true;
    }
    // Room for the new one: a session whose client asks nothing goes, never
    // one of a player at play; with none, the open is refused.
    const auto now = Now();
    while (sessions.size() >= MaxSessions)
    {
        std::vector<MuxSessionRoom::Activity> activity;
        activity.reserve(sessions.size());
        for (const auto& [id, other] : sessions)
            activity.push_back({id, other->requested, other->lastRequest});
        // Each round ends one session, so the loop stops once there is room or Victim gives 0,
        // which names no session.
        const MuxSessionId victim = MuxSessionRoom::Victim(activity, now);
        if (victim == 0)
            return "error";
        End(victim);
    }
    if (nextId == 0)
        session->id = MuxSessionIds::Draw([this](MuxSessionId id) { return sessions.count(id) != 0; });
    else
    {
        // Ids count up, past those still open once they wrap.
        while (nextId == 0 || sessions.count(nextId) != 0)
            ++nextId;
        session->id = nextId++;
    }
    if (session->id == 0)
        return "error";
    session->lastRequest = now;
    sessions[session->id] = session;
    newest = session;
    // The lock is still held, so no packet of the new session can reach the packet handler before
    // this call.
    if (sessionHandler)
        sessionHandler(session->id, true);
    return "open" + std::to_string(session->id);
}

std::shared_ptr<MuxHttpEmulator::Session> MuxHttpEmulator::Find(const std::string& idText)
{
    // Decimal digits only, as the id was given out.
    if (idText.empty() || idText.size() > 10 ||
        !std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return nullptr;
    // At most ten digits, so the value cannot overflow here. Turning it back into text rejects
    // leading zeros: "007" gives 7, whose text "7" differs.
    const unsigned long long value = std::strtoull(idText.c_str(), nullptr, 10);
    if (value > std::numeric_limits<MuxSessionId>::max() || std::to_string(value) != idText)
        return nullptr;
    const auto found = sessions.find(static_cast<MuxSessionId>(value));
    return found == sessions.end() ? nullptr : found->second;
}

void MuxHttpEmulator::EndIdle(std::chrono::steady_clock::time_point now)
{
    // The ids are gathered first because End erases from the map, which would invalidate the
    // iterator of the loop above.
    std::vector<MuxSessionId> idle;
    for (const auto& [id, session] : sessions)
        if (now - session->lastRequest >= IdleLimit)
            idle.push_back(id);
    for (MuxSessionId id : idle)
        End(id);
}

void MuxHttpEmulator::End(MuxSessionId id)
{
    // Ending a session twice does nothing the second time, which is how the handler hears of each
    // end once.
    const auto found = sessions.find(id);
    if (found == sessions.end())
        return;
    // Tells those who still hold the session, such as a request waiting in TakePacket, that it is
    // over.
    found->second->open = false;
    // What the client did not take goes with the session; its records stay
    // while it is the newest.
    found->second->pushed.clear();
    found->second->pushedBytes = 0;
    sessions.erase(found);
    misses.Ended(id);
    if (sessionHandler)
        sessionHandler(id, false);
}

// nextPacket stays as it is, so the client has to send the missing packet before this one can be
// taken.
std::string MuxHttpEmulator::Refuse(Session& session, int number)
{
    if (keepRecords)
        session.refused.push_back(number);
    return "wrongsorted";
}

// Undoes the six-bit text first, then the encryption. The packet number serves as the IV, so the
// right bytes under another number do not decrypt as they should; a negative number is turned away
// before the cast to unsigned. Without '*' and without a key the data passes unchanged.
bool MuxHttpEmulator::Decode(const Session& session, int number, const std::string& data, std::string& bytes)
{
    bytes = data;
    if (!data.empty() && data[0] == '*')
    {
        std::vector<std::uint8_t> decoded;
        if (!MuxKeyPair::SixBitDecode(data.substr(1), decoded))
            return false;
        bytes.assign(decoded.begin(), decoded.end());
    }
    if (session.hasKey)
    {
        ByteArray plain;
        if (number < 0 ||
            MuxFrame::DecryptPayload(session.key, static_cast<std::uint32_t>(number), ToByteArray(bytes), plain) != 0)
            return false;
        bytes = ToText(plain);
    }
    return true;
}

bool MuxHttpEmulator::TakePacket(std::unique_lock<std::mutex>& guard, const std::shared_ptr<Session>& session,
                                 int number, const std::string& bytes, bool& dropAnswer)
{
    // One packet of a session at a time goes to the handler, in order.
    handled.wait(guard, [&] { return !session->handling; });
    // A packet it has already (sent again after a lost answer) is taken as
    // it was the first time.
    if (number < session->nextPacket)
        return true;
    if (!session->open || number > session->nextPacket)
        return false;
    if (keepRecords)
        session->packets[number] = bytes;
    // Counted before the lock is let go, so a copy that arrives during the handling is known as
    // one already taken.
    ++session->nextPacket;
    if (!packetHandler)
        return true;
    // The handler may take its time (a slow database): the other sessions
    // go on meanwhile.
    session->handling = true;
    // A copy, since SetPacketHandler may replace the member while the lock is open.
    const MuxPacketHandler handler = packetHandler;
    guard.unlock();
    bool dropThis = false;
    const std::vector<std::string> answers = handler(session->id, bytes, dropThis);
    guard.lock();
    session->handling = false;
    // All sessions share this condition, so every waiter is woken and checks its own session's
    // flag.
    handled.notify_all();
    // Add drops these when the session ended during the handling, or when an earlier answer took
    // it past its bound.
    for (const std::string& answer : answers)
        Add(session, answer);
    // The packet stays taken even when its answer is dropped; the client's repeat is then answered
    // without calling the handler.
    dropAnswer = dropAnswer || dropThis;
    return true;
}

// Sends all packets from the given count on and forgets those before it. With pushedBase 5 and
// three packets queued, given is 8: a from of 7 drops 5 and 6 and sends 7, a from of 8 sends a
// bare "data", and 9 is an error. Packets sent stay queued until a later count covers them, so a
// lost answer can be asked for again.
std::string MuxHttpEmulator::DataAnswer(Session& session, int from)
{
    // What the client says it has is not needed again; it cannot have
    // more than it was given.
    const int given = session.pushedBase + static_cast<int>(session.pushed.size());
    if (from < 0 || from > given)
        return "error";
    while (session.pushedBase < from && !session.pushed.empty())
    {
        session.pushedBytes -= session.pushed.front().size();
        session.pushed.pop_front();
        ++session.pushedBase;
    }
    std::string answer = "data";
    const int end = session.pushedBase + static_cast<int>(session.pushed.size());
    for (int number = std::max(from, session.pushedBase); number < end; ++number)
    {
        std::string payload = session.pushed[static_cast<std::size_t>(number - session.pushedBase)];
        if (session.hasKey)
        {
            ByteArray cipher;
            // The packet's number is the IV, so it must be its place in the whole session, not in
            // the queue.
            MuxFrame::EncryptPayload(session.key, static_cast<std::uint32_t>(number), ToByteArray(payload), cipher);
            payload = ToText(cipher);
        }
        // The length is that of the encrypted bytes, low byte first: 300 goes out as 2c 01.
        answer += static_cast<char>(payload.size() & 0xff);
        answer += static_cast<char>(payload.size() >> 8 & 0xff);
        answer += payload;
    }
    return answer;
}

void MuxHttpEmulator::Push(MuxSessionId session, const std::string& payload)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = sessions.find(session);
    if (found != sessions.end())
        Add(found->second, payload);
}

// Goes to the session opened last or nowhere: once that one has ended, no older open session takes
// its place.
void MuxHttpEmulator::Push(const std::string& payload)
{
    std::lock_guard<std::mutex> guard(lock);
    if (newest && newest->open)
        Add(newest, payload);
}

// The caller must hold the lock. This may end the session, so callers that go on using it need
// their own shared pointer.
void MuxHttpEmulator::Add(const std::shared_ptr<Session>& session, const std::string& payload)
{
    // Its length goes out in 16 bits.
    if (!MuxServerSession::Fits(payload))
    {
        std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                     payload.size());
        return;
    }
    if (!session->open)
        return;
    // The packet is queued before the bound is checked: 256 waiting packets are allowed, and the
    // 257th ends the session and is cleared with the rest.
    session->pushed.push_back(payload);
    session->pushedBytes += payload.size();
    // A client that never says what it received holds no more of the
    // server's memory than this.
    if (session->pushed.size() > MaxUnacknowledgedPackets || session->pushedBytes > MaxUnacknowledgedBytes)
        End(session->id);
}

std::chrono::steady_clock::time_point MuxHttpEmulator::Now() const
{
    return clock ? clock() : std::chrono::steady_clock::now();
}

// Set it before the first open: the times stored in the sessions are compared with later ones and
// must come from the same clock.
void MuxHttpEmulator::SetClock(Clock newClock)
{
    std::lock_guard<std::mutex> guard(lock);
    clock = std::move(newClock);
}

// Turning it off stops new entries but clears none; packets are still counted and handled.
void MuxHttpEmulator::KeepRecords(bool keep)
{
    std::lock_guard<std::mutex> guard(lock);
    keepRecords = keep;
}

// A call already under way finishes with the handler it started with.
void MuxHttpEmulator::SetPacketHandler(MuxPacketHandler handler)
{
    std::lock_guard<std::mutex> guard(lock);
    packetHandler = std::move(handler);
}

void MuxHttpEmulator::SetSessionHandler(MuxSessionHandler handler)
{
    std::lock_guard<std::mutex> guard(lock);
    sessionHandler = std::move(handler);
}

// Takes the body alone; Respond adds the status line and length.
void MuxHttpEmulator::QueueBody(std::string body)
{
    std::lock_guard<std::mutex> guard(lock);
    queuedBodies.push_back(std::move(body));
}

// Counts add up: 2 and then 1 drop the next three requests.
void MuxHttpEmulator::DropNext(int count)
{
    std::lock_guard<std::mutex> guard(lock);
    drop += count;
}

void MuxHttpEmulator::HoldReceives(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = hold;
    }
    // Wakes every held request, and each checks the flag again under the lock.
    released.notify_all();
}

std::vector<std::string> MuxHttpEmulator::GetBodies()
{
    std::lock_guard<std::mutex> guard(lock);
    return bodies;
}

std::vector<std::string> MuxHttpEmulator::GetRequestLines()
{
    std::lock_guard<std::mutex> guard(lock);
    return requestLines;
}

// Leaves payload untouched when it returns false.
bool MuxHttpEmulator::GetPacket(int number, std::string& payload)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!newest)
        return false;
    const auto found = newest->packets.find(number);
    if (found == newest->packets.end())
        return false;
    payload = found->second;
    return true;
}

// Numbers start at 0, so the next one expected is also the count. It holds with records off too.
int MuxHttpEmulator::GetPacketCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return newest ? newest->nextPacket : 0;
}

std::vector<int> MuxHttpEmulator::GetRefused()
{
    std::lock_guard<std::mutex> guard(lock);
    return newest ? newest->refused : std::vector<int>();
}

bool MuxHttpEmulator::HasSessionKey()
{
    std::lock_guard<std::mutex> guard(lock);
    return newest && newest->hasKey;
}

// A session past its idle limit still counts until a request makes EndIdle run.
std::size_t MuxHttpEmulator::GetSessionCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return sessions.size();
}

} // namespace Fm3
