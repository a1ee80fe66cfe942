#include "tools/servers/MuxSessionServer.h"

#include "engine/network/mux/MuxFrame.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Fm3
{

namespace
{

std::string FrameText(const ByteArray& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.GetArray()),
                       static_cast<std::size_t>(frame.GetQuantity()));
}

} // namespace

MuxSessionServer::MuxSessionServer(std::string preamble) : MuxServerEndpoint(std::move(preamble))
{
}

MuxSessionServer::~MuxSessionServer()
{
    Stop();
}

bool MuxSessionServer::Restart(bool newKeys, std::string newPreambleHex)
{
    const bool serving = thread.joinable();
    // The sessions end with the process; the handlers stay for the new one.
    StopServing(true);
    {
        std::lock_guard<std::mutex> guard(lock);
        refusing = losing = closingNext = dropRequested = false;
    }
    if (!MuxSessionIds::Available() || !ListenAgain(newKeys, std::move(newPreambleHex)))
        return false;
    return !serving || Serve(handler, responder, newSession);
}

bool MuxSessionServer::Start()
{
    return MuxSessionIds::Available() && Listen();
}

void MuxSessionServer::Stop()
{
    StopServing(false);
    listener.Close();
}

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
    arriving.CloseAll();
    http.JoinAll();
    MuxSessionTable::Sessions ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = table.TakeAll();
    }
    // A handler at work finds its session gone and stops.
    handlers.JoinAll();
    for (int* end : {&wakeRead, &wakeWrite})
    {
        if (*end >= 0)
            ::close(*end);
        *end = -1;
    }
    for (auto& [id, session] : ended)
    {
        misses.Ended(id);
        session->candidate.Drop();
        Disconnect(*session);
        if (tell && newSession)
            newSession(id, false);
    }
}

bool MuxSessionServer::Serve(PacketHandler packetHandler, HttpResponder httpResponder,
                             MuxSessionHandler sessionHandler)
{
    if (!listener.IsOpen() || thread.joinable())
        return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    handler = std::move(packetHandler);
    responder = std::move(httpResponder);
    newSession = std::move(sessionHandler);
    http.SetResponder(responder);
    stopping = false;
    thread = std::thread([this] { ServeLoop(); });
    return true;
}

void MuxSessionServer::Wake()
{
    const char byte = 1;
    if (wakeWrite >= 0)
        (void)!::write(wakeWrite, &byte, 1);
}

void MuxSessionServer::AddToOutbox(Served& session, const std::string& packet)
{
    if (!session.outbox.Add(packet))
        session.endAsked = true;
}

void MuxSessionServer::Push(MuxSessionId session, const std::string& payload)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        Served* found = table.Find(session);
        if (!found || found->endAsked)
            return;
        AddToOutbox(*found, payload);
    }
    Wake();
}

void MuxSessionServer::Push(const std::string& payload)
{
    MuxSessionId to = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        to = table.GetNewest();
    }
    if (to != 0)
        Push(to, payload);
}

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

void MuxSessionServer::CloseAfterNextPacket()
{
    std::lock_guard<std::mutex> guard(lock);
    closingNext = true;
}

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

void MuxSessionServer::ServeLoop()
{
    for (;;)
    {
        // The wake pipe, the listener, the sessions' connections (to write
        // too while bytes wait), the reconnects waiting beside them and the
        // connections whose first bytes have not come yet.
        std::vector<pollfd> entries = {{wakeRead, POLLIN, 0}, {listener.Get(), POLLIN, 0}};
        std::vector<std::pair<MuxSessionId, bool>> polled;
        for (const auto& [id, session] : table)
        {
            if (session->connection >= 0)
            {
                const short events = session->unsent.empty() ? POLLIN : static_cast<short>(POLLIN | POLLOUT);
                entries.push_back({session->connection, events, 0});
                polled.emplace_back(id, false);
            }
            if (session->candidate.IsWaiting())
            {
                entries.push_back({session->candidate.GetSocket(), POLLIN, 0});
                polled.emplace_back(id, true);
            }
        }
        const std::size_t firstArriving = entries.size();
        arriving.AddTo(entries);
        ::poll(entries.data(), entries.size(), PollMilliseconds);
        char drain[64];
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
            for (const auto& [id, session] : table)
            {
                session->candidate.Drop();
                Disconnect(*session);
            }
        }
        http.JoinFinished();
        handlers.JoinFinished();
        DoAsked();
        if (entries[1].revents & POLLIN)
            arriving.Accept(listener.Get());
        // A connection that a drop or a reconnect replaced is not read: its
        // session is read through its new one at the next round.
        for (std::size_t i = 0; i < polled.size(); ++i)
        {
            const pollfd& entry = entries[2 + i];
            Served* session = table.Find(polled[i].first);
            if (!session)
                continue;
            if (polled[i].second)
            {
                if (session->candidate.GetSocket() == entry.fd && entry.revents != 0)
                {
                    ByteArray frame;
                    const MuxKeyProof::Verdict verdict = session->candidate.Read(*session, frame);
                    Judged(*session, verdict, frame);
                }
                continue;
            }
            if (session->connection != entry.fd)
                continue;
            if (entry.revents & POLLOUT)
                Write(*session);
            if (session->connection == entry.fd && (entry.revents & (POLLIN | POLLHUP | POLLERR)))
                ReadFrames(*session);
        }
        for (std::size_t i = firstArriving; i < entries.size(); ++i)
        {
            if (entries[i].revents == 0)
                continue;
            const MuxFirstBytes::Told told = arriving.Read(entries[i].fd, preambleHex);
            if (told.kind == MuxFirstBytes::Told::Http)
                http.Start(told.socket, told.peer, told.rest);
            else if (told.kind == MuxFirstBytes::Told::Session)
                ServeSession(told.socket, told.peer, told.line, told.rest);
        }
        const Clock::time_point now = Clock::now();
        arriving.Expire(now);
        // A client that takes none of the bytes sent to it for the send
        // limit loses its connection; a session long without one ends.
        std::vector<MuxSessionId> idle;
        for (const auto& [id, session] : table)
        {
            if (session->connection >= 0 && !session->unsent.empty() &&
                now - session->stalledSince >= std::chrono::milliseconds(IoMilliseconds))
                Disconnect(*session);
            if (session->connection < 0 && now - session->lostSince >= IdleLimit)
                idle.push_back(id);
        }
        for (MuxSessionId id : idle)
            EndSession(id, false);
        DoAsked();
        for (const auto& [id, session] : table)
            Flush(*session);
    }
}

void MuxSessionServer::DoAsked()
{
    std::vector<MuxSessionId> drops;
    std::vector<MuxSessionId> ends;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [id, session] : table)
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
        if (Served* session = table.Find(id))
            Disconnect(*session);
    }
    for (MuxSessionId id : ends)
        EndSession(id, true);
}

void MuxSessionServer::ServeSession(int socket, std::uint32_t peer, const std::string& line,
                                    const std::string& rest)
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
    // The connection stays non-blocking: a client that does not read holds
    // no other session, and loses its connection after the send limit.
    if (open)
        Open(socket, peer, line, rest);
    else
        Reconnect(socket, peer, line, rest);
}

void MuxSessionServer::Open(int socket, std::uint32_t peer, const std::string& line, const std::string& rest)
{
    const Clock::time_point now = Clock::now();
    auto fresh = std::make_unique<Served>();
    if (line.rfind("crypto", 0) == 0)
    {
        fresh->hasKey = keys.ReadSessionKey(line, fresh->key);
        if (!fresh->hasKey)
        {
            ::close(socket);
            return;
        }
    }
    // Room for it: a session whose client asks nothing goes, never one of a
    // player at play; with none, the open is refused.
    while (table.Size() >= MaxSessions)
    {
        const MuxSessionId victim = table.Victim(now);
        if (victim == 0)
        {
            ::close(socket);
            return;
        }
        EndSession(victim, true);
    }
    fresh->id = table.DrawId();
    if (fresh->id == 0)
    {
        ::close(socket);
        return;
    }
    fresh->connection = socket;
    fresh->peer = peer;
    fresh->lastRequest = now;
    Served* session = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++sessions;
        session = table.Add(std::move(fresh));
    }
    if (newSession)
        newSession(session->id, true);
    ByteArray frame;
    MuxFrame::MakeConfirmOpen(frame, session->id, 0);
    Queue(*session, frame);
    if (!rest.empty() && session->connection == socket)
    {
        session->reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()),
                               static_cast<int>(rest.size()));
        HandleBuffered(*session);
    }
}

void MuxSessionServer::Reconnect(int socket, std::uint32_t peer, const std::string& line,
                                 const std::string& rest)
{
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
        if (end == line.c_str() + second && id > 0 && id <= MuxSessionIds::Largest)
        {
            named = static_cast<MuxSessionId>(id);
            session = table.Find(named);
        }
    }
    if (!session)
    {
        misses.Missed(peer, named);
        ::close(socket);
        return;
    }
    const int received = std::atoi(line.c_str() + second + 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        ++reconnects;
    }
    ByteArray confirm;
    MuxFrame::MakeCount(confirm, MuxFrame::ConfirmReconnect, static_cast<std::uint32_t>(session->dataRead));
    if (session->hasKey && session->connection >= 0 && session->proven)
    {
        // The connection it would replace stays until the reconnect shows
        // the session's key.
        session->candidate.Drop();
        const std::string bytes = FrameText(confirm);
        if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(bytes.size()))
        {
            ::close(socket);
            return;
        }
        session->candidate.Wait(socket, peer, received, rest);
        if (!rest.empty())
        {
            ByteArray frame;
            const MuxKeyProof::Verdict verdict = session->candidate.Examine(*session, frame);
            Judged(*session, verdict, frame);
        }
        return;
    }
    Attach(*session, socket, peer, received, !session->hasKey);
    Queue(*session, confirm);
    // Frames the client sent right after the line.
    if (!rest.empty() && session->connection == socket)
    {
        session->reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()),
                               static_cast<int>(rest.size()));
        HandleBuffered(*session);
    }
}

void MuxSessionServer::Attach(Served& session, int socket, std::uint32_t peer, int received, bool proven)
{
    // Not the connection's own close: a waiting reconnect does not take its
    // place.
    CloseConnection(session);
    session.connection = socket;
    session.peer = peer;
    session.proven = proven;
    session.reader.Clear();
    session.unsent.clear();
    std::lock_guard<std::mutex> guard(lock);
    // What the client has not got goes out again with its own number.
    session.dataSent = session.outbox.ResumeAt(received, session.dataSent);
}

void MuxSessionServer::Judged(Served& session, MuxKeyProof::Verdict verdict, const ByteArray& frame)
{
    switch (verdict)
    {
        case MuxKeyProof::Waiting:
            return;
        case MuxKeyProof::Gone:
            session.candidate.Drop();
            return;
        case MuxKeyProof::Failed:
            misses.Missed(session.candidate.GetPeer(), session.id);
            session.candidate.Drop();
            return;
        case MuxKeyProof::Proven:
            break;
    }
    // The client's own: the connection before is given up for it.
    const std::uint32_t peer = session.candidate.GetPeer();
    const int received = session.candidate.GetReceived();
    MuxFrameReader reader;
    const int socket = session.candidate.Release(reader);
    Attach(session, socket, peer, received, true);
    session.reader = std::move(reader);
    if (HandleFrame(session, frame))
        HandleBuffered(session);
}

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
        EndSession(session.id, true);
        return false;
    }
    if (frame[0] == MuxFrame::Ack && frame.GetQuantity() >= 5)
    {
        if (!session.proven)
            return true;
        // What the client has acknowledged is not sent again.
        const int count = static_cast<int>(MuxFrame::ReadU32(frame.GetArray() + 1));
        std::lock_guard<std::mutex> guard(lock);
        session.outbox.Acknowledge(count, session.dataSent);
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
    if (!session.proven && MuxKeyProof::Judge(session, frame) != MuxKeyProof::Proven)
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
    MuxFrame::MakeCount(ack, MuxFrame::Ack, static_cast<std::uint32_t>(session.dataRead));
    Queue(session, ack);
    // The packet is handled on the session's own thread: the others, and
    // this session's acknowledgements, go on meanwhile.
    bool start = false;
    {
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
            std::lock_guard<std::mutex> guard(lock);
            session.handling = false;
            session.inbox.clear();
            session.endAsked = true;
        }
    }
    return session.connection >= 0;
}

void MuxSessionServer::Handle(Served* session, MuxSessionId id)
{
    // The session is the one of the id for as long as the table holds it.
    for (;;)
    {
        std::string payload;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!table.Owns(id, session))
                return;
            if (session->inbox.empty() || session->endAsked)
            {
                session->handling = false;
                return;
            }
            payload = std::move(session->inbox.front());
            session->inbox.pop_front();
        }
        bool drop = false;
        const std::vector<std::string> packets =
            handler ? handler(id, payload, drop) : std::vector<std::string>();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!table.Owns(id, session))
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
                session->dropAsked = session->dropAsked || drop;
            }
        }
        Wake();
    }
}

void MuxSessionServer::Queue(Served& session, const ByteArray& frame)
{
    if (session.connection < 0)
        return;
    if (session.unsent.empty())
        session.stalledSince = Clock::now();
    session.unsent += FrameText(frame);
    Write(session);
}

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

void MuxSessionServer::CloseConnection(Served& session)
{
    if (session.connection < 0)
        return;
    ::close(session.connection);
    session.connection = -1;
    session.reader.Clear();
    session.unsent.clear();
    session.lostSince = Clock::now();
}

void MuxSessionServer::Disconnect(Served& session)
{
    CloseConnection(session);
    if (session.candidate.IsWaiting())
    {
        // The reconnect waiting beside it takes its place; its
        // acknowledgements and close count once it shows the key.
        const std::uint32_t peer = session.candidate.GetPeer();
        const int received = session.candidate.GetReceived();
        MuxFrameReader reader;
        const int socket = session.candidate.Release(reader);
        Attach(session, socket, peer, received, false);
        // What it holds is a frame in part at most: it has handled the
        // whole ones.
        session.reader = std::move(reader);
    }
}

void MuxSessionServer::EndSession(MuxSessionId id, bool closing)
{
    std::unique_ptr<Served> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = table.Remove(id);
        if (!ended)
            return;
    }
    misses.Ended(id);
    ended->candidate.Drop();
    if (closing && ended->connection >= 0)
    {
        // The client reads the close after what it was sent before, as far
        // as its connection takes it now.
        ByteArray frame;
        MuxFrame::MakeSingle(frame, MuxFrame::Close);
        Queue(*ended, frame);
    }
    Disconnect(*ended);
    if (newSession)
        newSession(id, false);
}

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
            if (session.dropAsked || session.endAsked || !session.outbox.Get(session.dataSent, payload))
                return;
        }
        const std::string frame = session.MakeData(payload);
        if (frame.empty())
        {
            Disconnect(session);
            return;
        }
        session.stalledSince = Clock::now();
        session.unsent = frame;
    }
}

} // namespace Fm3
