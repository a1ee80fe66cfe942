/*
 * Runs a multiplexer server on one serving thread that polls the listener, the sessions'
 * connections and a wake pipe. A new connection is pending until its first bytes show an HTTP
 * request, which goes to a worker thread, or a session's open or reconnect line. A session's data
 * packets are read and acknowledged on the serving thread, handled on a handler thread and
 * answered through its outbox, which the serving thread makes into frames. Other threads leave
 * packets and flags under the lock and wake the loop; they do not touch a session's socket. Start
 * must succeed before Serve.
 */
#include "tools/servers/MuxSessionServer.h"

#include "tools/servers/MuxSessionIds.h"
#include "tools/servers/MuxSessionRoom.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The milliseconds left, cut off at 0: poll takes a negative timeout as a wait without end, which
// a deadline already past must not become.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string FrameText(const ByteArray& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.GetArray()), static_cast<std::size_t>(frame.GetQuantity()));
}

} // namespace

MuxSessionServer::MuxSessionServer(std::string preamble) : preambleHex(std::move(preamble))
{
}

MuxSessionServer::~MuxSessionServer()
{
    Stop();
}

bool MuxSessionServer::Restart(bool newKeys, std::string newPreambleHex)
{
    // Both are read before anything is stopped: whether to serve again, and the port really bound,
    // which the new listener must take over so that clients find it.
    const bool serving = thread.joinable();
    const int oldPort = listener.GetPort();
    // The sessions end with the process; the handlers stay for the new one.
    StopServing(true);
    // The sessions have been ended and reported above, so the StopServing inside this call finds
    // none left to report; what remains is to close the listener.
    Stop();
    {
        std::lock_guard<std::mutex> guard(lock);
        refusing = losing = closingNext = dropRequested = false;
    }
    if (newKeys)
    {
        if (!keys.MakeOwn())
            return false;
        preambleHex = std::move(newPreambleHex);
    }
    SetEndpoint(listenAddress, oldPort);
    if (!Start())
        return false;
    // A server that was listening without serving is left that way. Otherwise the handlers kept
    // from the earlier Serve are handed in again.
    return !serving || Serve(handler, responder, newSession);
}

void MuxSessionServer::SetEndpoint(std::string address, int listenPort)
{
    listenAddress = std::move(address);
    requestedPort = listenPort;
}

// Opens the listener and starts no thread: connections wait in its backlog until Serve runs.
// Without a usable key or random ids no session could be opened, so both are checked before the
// port is taken.
bool MuxSessionServer::Start()
{
    return keys.IsUsable() && MuxSessionIds::Available() && listener.Open(listenAddress, requestedPort);
}

void MuxSessionServer::Stop()
{
    StopServing(false);
    listener.Close();
}

// Ends serving in an order that matters: the serving thread first, since it uses the pending
// connections and session sockets without the lock, then the HTTP workers, then the handlers, and
// last the pipe and the sessions' sockets. With tell set, the session handler hears of each
// session ended. Calling it when nothing is served does no harm.
void MuxSessionServer::StopServing(bool tell)
{
    if (thread.joinable())
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        Wake();
        thread.join();
    }
    for (const Pending& waiting : pending)
        ::close(waiting.socket);
    pending.clear();
    workers.JoinAll();
    // The map is emptied before the handlers are joined, so a handler thread returns after the
    // packet it is at instead of working through its whole inbox. The sessions themselves live on
    // in this local map until the end of the method.
    std::map<MuxSessionId, std::unique_ptr<Served>> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        ended.swap(served);
        newest = 0;
    }
    // A handler at work finds its session gone and stops.
    handlers.JoinAll();
    // Closed after the handlers are joined, because they write to the pipe through Wake. Setting
    // -1 keeps a later Wake or a second stop from using a descriptor number that may belong to
    // something else by then.
    for (int* end : {&wakeRead, &wakeWrite})
    {
        if (*end >= 0)
            ::close(*end);
        *end = -1;
    }
    for (auto& [id, session] : ended)
    {
        misses.Ended(id);
        // The waiting reconnect goes first, since Disconnect would otherwise make it the session's
        // new connection.
        DropCandidate(*session);
        Disconnect(*session);
        if (tell && newSession)
            newSession(id, false);
    }
}

// Starts the serving thread on a listener that Start has opened; false when there is none, when a
// thread already serves or when the pipe cannot be made. The handlers are stored before the thread
// starts, so it finds them in place without the lock.
bool MuxSessionServer::Serve(PacketHandler packetHandler, HttpResponder http, MuxSessionHandler sessionHandler)
{
    if (!listener.IsOpen() || thread.joinable())
        return false;
    int ends[2];
    // Non-blocking at both ends: the loop drains the pipe until a read would block, and a Wake
    // must not hang when the pipe is full.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    handler = std::move(packetHandler);
    responder = std::move(http);
    newSession = std::move(sessionHandler);
    stopping = false;
    thread = std::thread([this] { ServeLoop(); });
    return true;
}

// Makes the serving thread's poll return. The result of the write is ignored because a full pipe
// already holds bytes that will wake the loop.
void MuxSessionServer::Wake()
{
    const char byte = 1;
    if (wakeWrite >= 0)
        (void)!::write(wakeWrite, &byte, 1);
}

// Queues a packet for the session; both callers hold the lock. A packet too long for a frame is
// left out here, before it takes a number, so the count of packets sent stays in step with what
// the client gets.
void MuxSessionServer::AddToOutbox(Served& session, const std::string& packet)
{
    if (!MuxServerSession::Fits(packet))
    {
        std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                     packet.size());
        return;
    }
    session.outbox.push_back(packet);
    session.outboxBytes += packet.size();
    // A client that does not acknowledge what it is sent holds no more of
    // the server's memory than this.
    if (session.outbox.size() > MaxUnacknowledgedPackets || session.outboxBytes > MaxUnacknowledgedBytes)
        session.endAsked = true;
}

// Adds the packet to the session's outbox from whatever thread calls; the serving thread sends it
// in Flush. A packet for a session that has ended, or is about to, is dropped without notice.
void MuxSessionServer::Push(MuxSessionId session, const std::string& payload)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = served.find(session);
        if (found == served.end() || found->second->endAsked)
            return;
        AddToOutbox(*found->second, payload);
    }
    Wake();
}

// Pushes to the session opened last, or to none once that one has ended. The lock is let go before
// the other Push takes it, as a std::mutex cannot be locked twice by one thread; a session that
// ends in between is simply not found there.
void MuxSessionServer::Push(const std::string& payload)
{
    MuxSessionId to = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        to = newest;
    }
    if (to != 0)
        Push(to, payload);
}

// Asks the serving thread to close the connections of all sessions at its next round. The sessions
// stay and can be reconnected to.
void MuxSessionServer::DropConnection()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        dropRequested = true;
    }
    Wake();
}

void MuxSessionServer::LoseNextPacket()
{
    std::lock_guard<std::mutex> guard(lock);
    losing = true;
}

// The next packet whose handler returns, of whichever session, is the one that counts: its answers
// are thrown away and that session is ended with a close.
void MuxSessionServer::CloseAfterNextPacket()
{
    std::lock_guard<std::mutex> guard(lock);
    closingNext = true;
}

// While set, opens and reconnects alike are closed as soon as their line is read; sessions already
// connected go on.
void MuxSessionServer::RefuseSessions(bool refuse)
{
    std::lock_guard<std::mutex> guard(lock);
    refusing = refuse;
}

int MuxSessionServer::GetSessionCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return sessions;
}

int MuxSessionServer::GetReconnectCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return reconnects;
}

// One round polls, takes what other threads asked for, accepts, reads sessions and then pending
// connections, applies the time limits and at last sends what the outboxes hold. The poll timeout
// makes rounds come also when nothing happens, which the time limits depend on.
void MuxSessionServer::ServeLoop()
{
    for (;;)
    {
        // The wake pipe, the listener, the sessions' connections (to write
        // too while bytes wait), the reconnects waiting beside them and the
        // connections whose first bytes have not come yet.
        std::vector<pollfd> entries = {{wakeRead, POLLIN, 0}, {listener.Get(), POLLIN, 0}};
        // Entry i here belongs to entries[2 + i], after the pipe and the listener; the flag marks
        // a waiting reconnect. Ids are kept instead of pointers because a session may end earlier
        // in the same round.
        std::vector<std::pair<MuxSessionId, bool>> polled;
        // Walked without the lock: while this thread runs it is the one that changes the map, and
        // it takes the lock for each change so that other threads can look sessions up.
        for (const auto& [id, session] : served)
        {
            if (session->connection >= 0)
            {
                const short events = session->unsent.empty() ? POLLIN : static_cast<short>(POLLIN | POLLOUT);
                entries.push_back({session->connection, events, 0});
                polled.emplace_back(id, false);
            }
            if (session->candidate.socket >= 0)
            {
                entries.push_back({session->candidate.socket, POLLIN, 0});
                polled.emplace_back(id, true);
            }
        }
        const std::size_t firstPending = entries.size();
        for (const Pending& waiting : pending)
            entries.push_back({waiting.socket, POLLIN, 0});
        ::poll(entries.data(), entries.size(), PollMilliseconds);
        char drain[64];
        // Drained before the flags are read. A request made after this leaves a new byte in the
        // pipe, so the next poll returns at once and no request is left lying.
        while (::read(wakeRead, drain, sizeof drain) > 0)
        {
        }
        bool dropping = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            dropping = dropRequested;
            dropRequested = false;
        }
        if (dropping)
        {
            for (auto& [id, session] : served)
            {
                // Dropped first, or Disconnect would put the waiting reconnect in the place of the
                // connection just closed.
                DropCandidate(*session);
                Disconnect(*session);
            }
        }
        workers.JoinFinished();
        handlers.JoinFinished();
        // Done before the reading, so that a session to be ended has no more frames taken from it
        // in this round.
        DoAsked();
        if (entries[1].revents & POLLIN)
            AcceptOne();
        // A connection that a drop or a reconnect replaced is not read: its
        // session is read through its new one at the next round.
        for (std::size_t i = 0; i < polled.size(); ++i)
        {
            const pollfd& entry = entries[2 + i];
            Served* session = Find(polled[i].first);
            if (!session)
                continue;
            if (polled[i].second)
            {
                // The descriptor is compared because the reconnect polled may since have been
                // dropped or replaced by another.
                if (session->candidate.socket == entry.fd && entry.revents != 0)
                    ReadCandidate(*session);
                continue;
            }
            if (session->connection != entry.fd)
                continue;
            if (entry.revents & POLLOUT)
                Write(*session);
            // Compared again, since Write may have lost the connection. A hang-up or an error is
            // read too: the recv then reports it and ReadFrames does the disconnecting.
            if (session->connection == entry.fd && (entry.revents & (POLLIN | POLLHUP | POLLERR)))
                ReadFrames(*session);
        }
        for (std::size_t i = firstPending; i < entries.size(); ++i)
        {
            // ReadPending looks the socket up anew, as AcceptOne may have closed it to make room.
            if (entries[i].revents != 0)
                ReadPending(entries[i].fd);
        }
        const Clock::time_point now = Clock::now();
        // The time counts from the accept and is not renewed by bytes that arrive, so a line sent
        // in drips must still be whole within the limit.
        for (auto waiting = pending.begin(); waiting != pending.end();)
        {
            if (now - waiting->since < std::chrono::milliseconds(FirstBytesMilliseconds))
            {
                ++waiting;
                continue;
            }
            ::close(waiting->socket);
            waiting = pending.erase(waiting);
        }
        // A client that takes none of the bytes sent to it for the send
        // limit loses its connection; a session long without one ends.
        std::vector<MuxSessionId> idle;
        // The ids are collected first and ended after the loop, because EndSession erases from the
        // map being walked here.
        for (auto& [id, session] : served)
        {
            if (session->connection >= 0 && !session->unsent.empty() &&
                now - session->stalledSince >= std::chrono::milliseconds(IoMilliseconds))
                Disconnect(*session);
            if (session->connection < 0 && now - session->lostSince >= IdleLimit)
                idle.push_back(id);
        }
        for (MuxSessionId id : idle)
            EndSession(id, false);
        // Asked a second time for what came up during the round, such as a session whose handler
        // thread could not be started, before anything more is sent.
        DoAsked();
        for (auto& [id, session] : served)
            Flush(*session);
    }
}

// Carries out the drops and ends that handlers and pushes asked for. They are gathered under the
// lock and done after it is released, since EndSession takes it itself. An end outweighs a drop,
// and endAsked stays set so that Push and Handle add nothing more to the session.
void MuxSessionServer::DoAsked()
{
    std::vector<MuxSessionId> drops;
    std::vector<MuxSessionId> ends;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& [id, session] : served)
        {
            if (session->endAsked)
                ends.push_back(id);
            else if (session->dropAsked)
                drops.push_back(id);
            session->dropAsked = false;
        }
    }
    for (MuxSessionId id : drops)
    {
        if (Served* session = Find(id))
            Disconnect(*session);
    }
    for (MuxSessionId id : ends)
        EndSession(id, true);
}

// Takes one connection a round; if more are waiting, the listener is still readable and the next
// poll returns at once. The accepted socket is non-blocking, so no later read of it can hold up
// the loop.
void MuxSessionServer::AcceptOne()
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int socket =
        ::accept4(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0)
        return;
    if (pending.size() >= MaxPendingConnections)
    {
        // Silent connections keep nobody out: the one that has waited
        // longest for its first bytes makes room.
        const auto oldest = std::min_element(pending.begin(), pending.end(),
                                             [](const Pending& a, const Pending& b) { return a.since < b.since; });
        ::close(oldest->socket);
        pending.erase(oldest);
    }
    // Its first bytes tell a session from an HTTP request; they are read as
    // they come, so that a silent connection keeps nobody waiting.
    pending.push_back(Pending{socket, ntohl(address.sin_addr.s_addr), Clock::now(), {}});
}

// Collects a pending connection's bytes and decides what it is as soon as they suffice: HTTP, an
// open or a reconnect. Until then it returns and waits for the next readable round. Once decided,
// the entry leaves the pending list and the socket passes to StartHttp or ServeSession, which must
// close it or keep it.
void MuxSessionServer::ReadPending(int socket)
{
    auto waiting = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.socket == socket; });
    if (waiting == pending.end())
        return;
    char chunk[4096];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0)
    {
        ::close(socket);
        pending.erase(waiting);
        return;
    }
    waiting->bytes.append(chunk, static_cast<std::size_t>(got));
    // Copied, as the entry that holds them is erased before they are handed on.
    const std::string bytes = waiting->bytes;
    const std::uint32_t peer = waiting->peer;
    // Two hex digits make a byte: a preamble of 18 digits is 9 bytes on the wire.
    const std::size_t preambleLength = preambleHex.size() / 2;
    // With fewer than 3 or 4 bytes neither word matches, and the connection goes on waiting like
    // one that has sent part of a preamble.
    const bool http = bytes.compare(0, 4, "POST") == 0 || bytes.compare(0, 3, "GET") == 0;
    if (!http && bytes.size() < preambleLength)
        return;
    std::string hex;
    // Lower-case digits are produced here and compared as text, so the preamble must be set in
    // lower case to match.
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < preambleLength && i < bytes.size(); ++i)
    {
        hex += digits[static_cast<std::uint8_t>(bytes[i]) >> 4];
        hex += digits[static_cast<std::uint8_t>(bytes[i]) & 15];
    }
    // Whatever does not start with the preamble goes to an HTTP worker with the bytes already
    // read, also when it is no known request word.
    if (http || hex != preambleHex)
    {
        pending.erase(waiting);
        StartHttp(socket, peer, bytes);
        return;
    }
    // The open line: up to and with " HTTP/1.1", and the "\r\n\r\n" after
    // it when it is not a reconnect.
    const std::string end = " HTTP/1.1";
    const std::size_t at = bytes.find(end, preambleLength);
    if (at == std::string::npos)
    {
        if (bytes.size() > preambleLength + MaxCommandLength)
        {
            ::close(socket);
            pending.erase(waiting);
        }
        return;
    }
    // With a 9-byte preamble and the ending found at 29, the line ends at 38 for a reconnect,
    // whose frames may follow directly, and at 42 for an open with its blank line.
    std::size_t lineEnd = at + end.size();
    if (bytes.compare(preambleLength, 10, "reconnect&") != 0)
        lineEnd += 4;
    // The four bytes after an open may still be on their way; cutting now would leave them to be
    // taken for the start of a frame.
    if (bytes.size() < lineEnd)
        return;
    pending.erase(waiting);
    ServeSession(socket, peer, bytes.substr(preambleLength, lineEnd - preambleLength), bytes.substr(lineEnd));
}

// Takes no lock, so it is for the serving thread. The pointer holds until EndSession is called for
// that id.
MuxSessionServer::Served* MuxSessionServer::Find(MuxSessionId id)
{
    const auto found = served.find(id);
    return found == served.end() ? nullptr : found->second.get();
}

// Turns a whole open or reconnect line into a served connection. It owns the socket from here on:
// each path closes it or gives it to a session. The bytes in rest came after the line in the same
// reads and must go to the frame reader, because poll will not report them again.
void MuxSessionServer::ServeSession(int socket, std::uint32_t peer, const std::string& line, const std::string& rest)
{
    bool refuse = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        refuse = refusing;
    }
    const bool open = line.rfind("direct&", 0) == 0 || line.rfind("cryptodirect&", 0) == 0;
    if (refuse || (!open && line.rfind("reconnect&", 0) != 0))
    {
        ::close(socket);
        return;
    }
    const Clock::time_point now = Clock::now();
    // The connection stays non-blocking: a client that does not read holds
    // no other session, and loses its connection after the send limit.
    if (open)
    {
        auto fresh = std::make_unique<Served>();
        if (line.rfind("crypto", 0) == 0)
        {
            // An encrypted open whose session key cannot be read is refused; it does not fall back
            // to a plain session.
            fresh->hasKey = keys.ReadSessionKey(line, fresh->key);
            if (!fresh->hasKey)
            {
                ::close(socket);
                return;
            }
        }
        // Room for it: a session whose client asks nothing goes, never one
        // of a player at play; with none, the open is refused.
        while (served.size() >= MaxSessions)
        {
            std::vector<MuxSessionRoom::Activity> activity;
            activity.reserve(served.size());
            for (const auto& [id, other] : served)
                activity.push_back({id, other->requested, other->lastRequest});
            const MuxSessionId victim = MuxSessionRoom::Victim(activity, now);
            if (victim == 0)
            {
                ::close(socket);
                return;
            }
            EndSession(victim, true);
        }
        fresh->id = MuxSessionIds::Draw([this](MuxSessionId id) { return served.count(id) != 0; });
        if (fresh->id == 0)
        {
            ::close(socket);
            return;
        }
        fresh->connection = socket;
        fresh->peer = peer;
        // The open counts as the start of the quiet time, so that MuxSessionRoom can rank a
        // session that has asked nothing yet.
        fresh->lastRequest = now;
        // Taken before the pointer is moved into the map; the session itself does not move.
        Served* session = fresh.get();
        {
            std::lock_guard<std::mutex> guard(lock);
            ++sessions;
            newest = session->id;
            served.emplace(session->id, std::move(fresh));
        }
        // Told without the lock, so the handler may push to the new session. What it pushes waits
        // in the outbox for Flush, and so follows the confirm queued below.
        if (newSession)
            newSession(session->id, true);
        ByteArray frame;
        MuxFrame::MakeConfirmOpen(frame, session->id, 0);
        Queue(*session, frame);
        // Queue may have lost the connection already; then the bytes left over are not handled.
        if (!rest.empty() && session->connection == socket)
        {
            session->reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()), static_cast<int>(rest.size()));
            HandleBuffered(*session);
        }
        return;
    }
    // "reconnect&<id>&<packets the client received> HTTP/1.1": one that
    // names a live session is served, one that misses counts against its
    // address.
    const std::size_t second = line.find('&', 10);
    Served* session = nullptr;
    MuxSessionId named = 0;
    if (second != std::string::npos)
    {
        char* end = nullptr;
        const unsigned long id = std::strtoul(line.c_str() + 10, &end, 10);
        // The number must end exactly at the second "&", so an empty id or one with other
        // characters behind it names no session, and the miss is counted with id 0.
        if (end == line.c_str() + second && id > 0 && id <= MuxSessionIds::Largest)
        {
            named = static_cast<MuxSessionId>(id);
            session = Find(named);
        }
    }
    if (!session)
    {
        misses.Missed(peer, named, now);
        ::close(socket);
        return;
    }
    const int received = std::atoi(line.c_str() + second + 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        ++reconnects;
    }
    ByteArray confirm;
    // Tells the client how many of its packets were read, so it knows from which one to send
    // again.
    MuxFrame::MakeCount(confirm, MuxFrame::ConfirmReconnect, static_cast<std::uint32_t>(session->dataRead));
    // Just an encrypted session with a proven connection makes a reconnect wait. One without a
    // connection, or with one that has not shown the key either, is attached at once below.
    if (session->hasKey && session->connection >= 0 && session->proven)
    {
        // The connection it would replace stays until the reconnect shows
        // the session's key.
        DropCandidate(*session);
        const std::string bytes = FrameText(confirm);
        // Sent directly, as Queue would write to the connection still in use. No place keeps a
        // remainder for a waiting reconnect, so a partial send counts as a failure.
        if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(bytes.size()))
        {
            ::close(socket);
            return;
        }
        Candidate& candidate = session->candidate;
        candidate.socket = socket;
        candidate.peer = peer;
        candidate.received = received;
        candidate.reader.Clear();
        if (!rest.empty())
        {
            candidate.reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()), static_cast<int>(rest.size()));
            HandleCandidate(*session);
        }
        return;
    }
    // A plain session has no key to show and is proven at once; an encrypted one becomes so with
    // its first data frame that decrypts.
    Attach(*session, socket, peer, received, !session->hasKey);
    Queue(*session, confirm);
    // Frames the client sent right after the line.
    if (!rest.empty() && session->connection == socket)
    {
        session->reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()), static_cast<int>(rest.size()));
        HandleBuffered(*session);
    }
}

// Makes the socket the session's connection, closing the one it had. The half-read frame and
// unsent bytes of the old connection are thrown away, since they mean nothing in the new stream;
// packets are sent again whole from the outbox.
void MuxSessionServer::Attach(Served& session, int socket, std::uint32_t peer, int received, bool proven)
{
    const int candidate = session.candidate.socket;
    if (session.connection >= 0)
    {
        // Not the connection's own close: a waiting reconnect does not take
        // its place.
        session.candidate.socket = -1;
        Disconnect(session);
        session.candidate.socket = candidate;
    }
    session.connection = socket;
    session.peer = peer;
    session.proven = proven;
    session.reader.Clear();
    session.unsent.clear();
    // With outboxBase 5 and three packets held (5, 6 and 7), a client that received 6 sets
    // dataSent to 6, and Flush goes on with packet 6. A count outside 5 to 8 cannot be served from
    // the outbox and leaves dataSent as it was.
    std::lock_guard<std::mutex> guard(lock);
    // What the client has not got goes out again with its own number.
    if (received >= session.outboxBase && received <= session.outboxBase + static_cast<int>(session.outbox.size()))
        session.dataSent = received;
}

// Reads a waiting reconnect. One that closes or fails is dropped without a miss being counted, and
// the session's present connection is not touched.
void MuxSessionServer::ReadCandidate(Served& session)
{
    std::uint8_t chunk[65536];
    const ssize_t got = ::recv(session.candidate.socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0)
    {
        DropCandidate(session);
        return;
    }
    session.candidate.reader.Append(chunk, static_cast<int>(got));
    HandleCandidate(session);
}

// Reads the waiting reconnect's frames up to its first data frame, which decides: if it decrypts
// as the session's next packet, the reconnect takes over, otherwise it is dropped and counted as a
// miss. A close or an unreadable frame before that is a miss too.
void MuxSessionServer::HandleCandidate(Served& session)
{
    ByteArray frame;
    for (;;)
    {
        const MuxFrameReader::Result result = session.candidate.reader.Next(frame);
        if (result == MuxFrameReader::Incomplete)
            return;
        if (result != MuxFrameReader::Complete || frame[0] == MuxFrame::Close)
        {
            misses.Missed(session.candidate.peer, session.id);
            DropCandidate(session);
            return;
        }
        // Its acknowledgements wait for its key.
        if (frame[0] != MuxFrame::Data)
            continue;
        // This check counts nothing, so HandleFrame below can read the same frame again under the
        // same number.
        if (!session.IsOwnData(frame))
        {
            misses.Missed(session.candidate.peer, session.id);
            DropCandidate(session);
            return;
        }
        // The client's own: the connection before is given up for it.
        Candidate candidate = std::move(session.candidate);
        // Emptied before Attach: moving the struct leaves the socket number behind, and the
        // session would hold one socket both as its connection and as a waiting reconnect.
        session.candidate = Candidate{};
        Attach(session, candidate.socket, candidate.peer, candidate.received, true);
        // Given over after Attach, which clears the session's reader; the frames that came behind
        // the proving one are still in it.
        session.reader = std::move(candidate.reader);
        if (HandleFrame(session, frame))
            HandleBuffered(session);
        return;
    }
}

void MuxSessionServer::DropCandidate(Served& session)
{
    if (session.candidate.socket >= 0)
        ::close(session.candidate.socket);
    session.candidate.socket = -1;
    session.candidate.reader.Clear();
}

// Hands the request to a worker thread. This runs on the serving thread, so the first look for
// room does not wait and the second, after a slow request was cut off, waits for a fraction of the
// send limit.
void MuxSessionServer::StartHttp(int socket, std::uint32_t peer, const std::string& start)
{
    if (!workers.WaitForRoom(0))
    {
        // Every place is taken: the request that has been read longest
        // without coming whole makes room (its thread ends at once).
        bool ending = false;
        {
            // Under this lock a listed socket is still open, because its worker removes it from
            // the list before closing it. It is shut down and not closed: the worker's read then
            // ends, and the worker closes the socket itself.
            std::lock_guard<std::mutex> guard(httpLock);
            const auto oldest = std::min_element(httpReading.begin(), httpReading.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            if (oldest != httpReading.end())
            {
                ::shutdown(oldest->first, SHUT_RDWR);
                httpReading.erase(oldest);
                ending = true;
            }
        }
        if (!ending || !workers.WaitForRoom(IoMilliseconds / 5))
        {
            ::close(socket);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(httpLock);
        // Entered before the worker starts. The other way round, a quick worker could remove its
        // entry before it was made, and a stale socket number would stay in the list.
        httpReading[socket] = Clock::now();
    }
    if (!workers.Start([this, socket, peer, start] { ServeHttp(socket, peer, start); }))
    {
        std::lock_guard<std::mutex> guard(httpLock);
        httpReading.erase(socket);
        ::close(socket);
    }
}

// Reads one request to its end, has the responder answer it, sends the answer and closes the
// socket. The deadline covers the whole request and not each read, so a slow sender cannot stretch
// it. A request that did not come whole is closed without an answer.
void MuxSessionServer::ServeHttp(int socket, std::uint32_t peer, std::string request)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t wanted = std::string::npos;
    bool tooLong = false;
    for (;;)
    {
        const std::size_t headerEnd = request.find("\r\n\r\n");
        if (wanted == std::string::npos && headerEnd != std::string::npos)
        {
            // The field is matched in exactly this spelling, 16 characters long, and must lie
            // within the header. With the header's end at 80 and a length of 20, the request is
            // whole at 104 bytes; without the field it ends at 84.
            const std::size_t field = request.find("Content-Length: ");
            const std::size_t length = field != std::string::npos && field < headerEnd
                                           ? std::strtoul(request.c_str() + field + 16, nullptr, 10)
                                           : 0;
            // A length over the limit is not added, which also keeps the sum from overflowing.
            tooLong = length > MaxHttpRequest;
            wanted = headerEnd + 4 + (tooLong ? 0 : length);
        }
        // Also stops a header that never ends: beyond the body limit, 4096 bytes are allowed for
        // it.
        tooLong = tooLong || request.size() > MaxHttpRequest + 4096;
        if (tooLong || (wanted != std::string::npos && request.size() >= wanted))
            break;
        pollfd entry{socket, POLLIN, 0};
        char chunk[4096];
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            break;
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    {
        // Whole (or given up): no longer one to make room.
        std::lock_guard<std::mutex> guard(httpLock);
        // From here StartHttp can no longer cut the request off, so the answer is not lost to a
        // newer request.
        httpReading.erase(socket);
    }
    std::string answer;
    if (tooLong)
        answer = "HTTP/1.0 413 Request Entity Too Large\r\nContent-Length: 0\r\n\r\n";
    else if (responder && wanted != std::string::npos && request.size() >= wanted)
        answer = responder(request, peer);
    // A limit of its own for the sending, as the time the responder took should not shorten it.
    const Clock::time_point sendDeadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t done = 0;
    while (done < answer.size())
    {
        const ssize_t sent = ::send(socket, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
        {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        // The socket is non-blocking, so a full send buffer is waited out here until the deadline.
        pollfd entry{socket, POLLOUT, 0};
        if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&entry, 1, Remaining(sendDeadline)) != 1)
            break;
    }
    ::close(socket);
}

// Takes at most one chunk a round, so that a client sending much does not keep the other sessions
// waiting; the rest makes the next poll return at once.
void MuxSessionServer::ReadFrames(Served& session)
{
    std::uint8_t chunk[65536];
    const ssize_t got = ::recv(session.connection, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0)
    {
        // The session stays for the client's reconnect.
        Disconnect(session);
        return;
    }
    session.reader.Append(chunk, static_cast<int>(got));
    HandleBuffered(session);
}

// Handles the whole frames in the session's reader and leaves a partial one for the next read. A
// frame of unknown type costs the connection, since the start of the next one cannot be told.
void MuxSessionServer::HandleBuffered(Served& session)
{
    ByteArray frame;
    for (;;)
    {
        const MuxFrameReader::Result result = session.reader.Next(frame);
        if (result == MuxFrameReader::UnknownType)
            Disconnect(session);
        if (result != MuxFrameReader::Complete || session.connection < 0)
            return;
        // The session may be gone after the frame.
        if (!HandleFrame(session, frame))
            return;
    }
}

// Handles one frame on the serving thread. After false the caller must leave the session alone, as
// it may have been destroyed. An acknowledgement drops packets from the outbox; a data frame is
// counted, acknowledged and put in the inbox for the handler.
bool MuxSessionServer::HandleFrame(Served& session, const ByteArray& frame)
{
    if (frame[0] == MuxFrame::Close)
    {
        // A reconnect that has not shown the key closes nothing.
        if (!session.proven)
        {
            misses.Missed(session.peer, session.id);
            Disconnect(session);
            return false;
        }
        // Destroys the session, so nothing of it may be used after this call.
        EndSession(session.id, true);
        return false;
    }
    if (frame[0] == MuxFrame::Ack && frame.GetQuantity() >= 5)
    {
        // Passed over, not refused: taken at its word, it could remove packets the session's
        // client has not got.
        if (!session.proven)
            return true;
        // What the client has acknowledged is not sent again.
        const int count = static_cast<int>(MuxFrame::ReadU32(frame.GetArray() + 1));
        std::lock_guard<std::mutex> guard(lock);
        // With outboxBase 5 and dataSent 8, an acknowledgement of 7 removes packets 5 and 6. One
        // of 20 stops at 8, so a packet not yet made into a frame is not lost to a count too high.
        while (session.outboxBase < count && session.outboxBase < session.dataSent && !session.outbox.empty())
        {
            session.outboxBytes -= session.outbox.front().size();
            session.outbox.pop_front();
            ++session.outboxBase;
        }
        return true;
    }
    if (frame[0] != MuxFrame::Data)
        return true;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (losing)
        {
            losing = false;
            Disconnect(session);
            return false;
        }
    }
    // Checked before TakeData, which raises the count: a frame that is not the client's must leave
    // the number for the real next packet unchanged.
    if (!session.proven && !session.IsOwnData(frame))
    {
        misses.Missed(session.peer, session.id);
        Disconnect(session);
        return false;
    }
    std::string payload;
    if (!session.TakeData(frame, payload))
    {
        Disconnect(session);
        return false;
    }
    session.proven = true;
    session.requested = true;
    session.lastRequest = Clock::now();
    ByteArray ack;
    // Made after TakeData, so the count includes this packet. If sending it fails the connection
    // is lost but the session is not, and the packet is still handled below.
    MuxFrame::MakeCount(ack, MuxFrame::Ack, static_cast<std::uint32_t>(session.dataRead));
    Queue(session, ack);
    // The packet is handled on the session's own thread: the others, and
    // this session's acknowledgements, go on meanwhile.
    bool start = false;
    {
        // Adding the packet and looking at handling are one step under the lock. A session so has
        // at most one handler thread, and its packets are handled in the order they came.
        std::lock_guard<std::mutex> guard(lock);
        session.inbox.push_back(payload);
        start = !session.handling;
        session.handling = true;
    }
    if (start)
    {
        Served* handled = &session;
        const MuxSessionId id = session.id;
        if (!handlers.Start([this, handled, id] { Handle(handled, id); }))
        {
            // Without a thread the packet, already acknowledged, cannot be answered and will not
            // be sent again, so the session is marked to be ended.
            std::lock_guard<std::mutex> guard(lock);
            session.handling = false;
            session.inbox.clear();
            session.endAsked = true;
        }
    }
    return session.connection >= 0;
}

// Works through a session's inbox on a handler thread until it is empty. The serving thread may
// end the session while the handler runs, so the pointer is used only under the lock and after
// mine has confirmed it.
void MuxSessionServer::Handle(Served* session, MuxSessionId id)
{
    // The session is the one of the id for as long as the map holds it.
    const auto mine = [&]
    {
        // The pointer is compared as well, since an id that has become free may be drawn again for
        // another session.
        const auto found = served.find(id);
        return found != served.end() && found->second.get() == session;
    };
    for (;;)
    {
        std::string payload;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!mine())
                return;
            if (session->inbox.empty() || session->endAsked)
            {
                // Cleared under the same lock that saw the inbox empty: a packet added later finds
                // handling false and starts a new thread, so none is left without one.
                session->handling = false;
                return;
            }
            payload = std::move(session->inbox.front());
            session->inbox.pop_front();
        }
        bool drop = false;
        // Called without the lock, so that it may take its time and may push. What it pushes to
        // its own session in the call goes out before the packets it returns.
        const std::vector<std::string> packets = handler ? handler(id, payload, drop) : std::vector<std::string>();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!mine())
                return;
            const bool close = closingNext;
            closingNext = false;
            if (close)
            {
                // The answers are lost with the session.
                session->endAsked = true;
            }
            else
            {
                for (const std::string& packet : packets)
                    AddToOutbox(*session, packet);
                // The answers are queued together with the drop. Flush sends nothing while a drop
                // is asked for, so they go out after the reconnect.
                session->dropAsked = session->dropAsked || drop;
            }
        }
        Wake();
    }
}

// Sends a control frame behind the bytes already waiting. Without a connection it is dropped: a
// lost acknowledgement is made up for by the count in the next reconnect's confirm.
void MuxSessionServer::Queue(Served& session, const ByteArray& frame)
{
    if (session.connection < 0)
        return;
    // The stall time starts when bytes begin to wait; adding to bytes already waiting must not
    // renew it, or a client that takes nothing would keep its connection.
    if (session.unsent.empty())
        session.stalledSince = Clock::now();
    session.unsent += FrameText(frame);
    Write(session);
}

// Sends as much as the connection takes now. True means the connection still stands, perhaps with
// bytes left over, so Flush looks at unsent as well; false means it was lost, even if a waiting
// reconnect has taken its place.
bool MuxSessionServer::Write(Served& session)
{
    while (session.connection >= 0 && !session.unsent.empty())
    {
        const ssize_t sent = ::send(session.connection, session.unsent.data(), session.unsent.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (sent <= 0)
        {
            Disconnect(session);
            return false;
        }
        session.unsent.erase(0, static_cast<std::size_t>(sent));
        session.stalledSince = Clock::now();
    }
    return session.connection >= 0;
}

// Closes the connection and keeps the session with its outbox, so that a reconnect can go on from
// there. Called with no connection it closes nothing, and lostSince, from which the idle limit
// counts, stays as it was.
void MuxSessionServer::Disconnect(Served& session)
{
    if (session.connection >= 0)
    {
        ::close(session.connection);
        session.connection = -1;
        session.reader.Clear();
        session.unsent.clear();
        session.lostSince = Clock::now();
    }
    if (session.candidate.socket >= 0)
    {
        // The reconnect waiting beside it takes its place; its
        // acknowledgements and close count once it shows the key.
        Candidate candidate = std::move(session.candidate);
        // Emptied before Attach so that the socket is held in one place. The connection is -1 by
        // now, so Attach does not come back into this method.
        session.candidate = Candidate{};
        Attach(session, candidate.socket, candidate.peer, candidate.received, false);
        // What it holds is a frame in part at most: it has handled the
        // whole ones.
        session.reader = std::move(candidate.reader);
    }
}

// Takes the session out of the map under the lock, so that pushes and handler threads no longer
// find it, then closes it and destroys it on return. A second call for the same id does nothing.
void MuxSessionServer::EndSession(MuxSessionId id, bool closing)
{
    std::unique_ptr<Served> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = served.find(id);
        if (found == served.end())
            return;
        ended = std::move(found->second);
        served.erase(found);
        if (newest == id)
            newest = 0;
    }
    misses.Ended(id);
    // Must come before Disconnect, which would attach the waiting reconnect to a session about to
    // be destroyed.
    DropCandidate(*ended);
    if (closing && ended->connection >= 0)
    {
        // The client reads the close after what it was sent before, as far
        // as its connection takes it now.
        ByteArray frame;
        MuxFrame::MakeSingle(frame, MuxFrame::Close);
        Queue(*ended, frame);
    }
    Disconnect(*ended);
    // Told without the lock. The handler may still be at work on a packet of this session on its
    // own thread; its answers are then thrown away.
    if (newSession)
        newSession(id, false);
}

// Sends the outbox packets not yet made into frames, until the connection takes no more or none
// are left. The packets stay in the outbox until acknowledged, so that a reconnect can have them
// sent again.
void MuxSessionServer::Flush(Served& session)
{
    // A packet is made into a frame only when the connection has taken all
    // before it, so that a slow client holds none of the server's time.
    while (session.connection >= 0 && Write(session) && session.unsent.empty())
    {
        std::string payload;
        {
            std::lock_guard<std::mutex> guard(lock);
            // What comes before a drop or an end asked for goes out after
            // it (with the reconnect) or not at all.
            if (session.dropAsked || session.endAsked ||
                session.dataSent >= session.outboxBase + static_cast<int>(session.outbox.size()))
                return;
            // With dataSent 6 and outboxBase 5 this is outbox[1]. It is copied so that the
            // encryption runs without the lock.
            payload = session.outbox[static_cast<std::size_t>(session.dataSent - session.outboxBase)];
        }
        // Raises dataSent, which moves the next turn of the loop on to the packet after this one.
        const std::string frame = session.MakeData(payload);
        if (frame.empty())
        {
            Disconnect(session);
            return;
        }
        // A new frame gets the full send limit; the loop's own condition sends it through Write.
        session.stalledSince = Clock::now();
        session.unsent = frame;
    }
}

} // namespace Fm3
