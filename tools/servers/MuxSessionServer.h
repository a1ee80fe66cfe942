#pragma once

#include "engine/network/mux/MuxFrame.h"
#include "tools/servers/LoopbackListener.h"
#include "tools/servers/MuxKeyPair.h"
#include "tools/servers/MuxMissGuard.h"
#include "tools/servers/MuxServerSession.h"
#include "tools/servers/MuxSession.h"
#include "tools/servers/WorkerThreads.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Fm3
{

// A multiplexer server on 127.0.0.1 at a port of the system's choice (or
// the endpoint set), for tests and the server program, serving on a thread
// of its own: every connection whose first bytes are the preamble belongs
// to a session. Each plain or encrypted open starts a session of its own,
// side by side with the others, and is confirmed with its connection id,
// drawn at random; a reconnect to a session is confirmed with the count of
// client packets read and gets the server packets the client missed; a
// close request is confirmed and ends only its session. Every client data
// packet is acknowledged at once and handed to the packet handler with its
// session's id on a thread of the session's, so that no session waits for
// another's handling; the packets it returns go out on that session in
// order.
//
// An encrypted session is only its key's: a reconnect to it takes over its
// connection (or acknowledges and closes it) only once it has sent a
// packet that decrypts with the session's key; until then it is confirmed
// but waits beside the connection it would replace, or, when the session
// has none, gets the session's packets (which it cannot read) but none of
// its acknowledgements or closes count. A reconnect that names a live
// session is always served; those that miss, and reconnects that fail the
// key's proof, count against their address (MuxMissGuard).
//
// A session ends when it has had no connection for IdleLimit, when the
// packets its client has not acknowledged pass MaxUnacknowledgedPackets or
// MaxUnacknowledgedBytes, and when an open would make more than
// MaxSessions and MuxSessionRoom picks it (never a session whose client
// sent a packet lately: the open is refused instead). A connection that starts with anything else is one HTTP request,
// answered by the HTTP responder (on a thread of its own) and closed, so
// that the client's HTTP transport finds the "/mux" emulator on the same
// port. When every place for a connection still sending its first bytes or
// its HTTP request is taken, the one that has been at it longest is closed
// for the new one. It reads the session keys with the process's test key,
// or with a pair of its own after a restart with new keys.
class MuxSessionServer
{
public:
    using PacketHandler = MuxPacketHandler;
    // The whole HTTP answer to one whole request from the peer address
    // (IPv4, host order); empty for none.
    using HttpResponder = std::function<std::string(const std::string& request, std::uint32_t peer)>;

    // The preamble a session must start with, 9 bytes as 18 hex digits.
    explicit MuxSessionServer(std::string preambleHex = "4d55585445535431ff");
    ~MuxSessionServer();

    MuxSessionServer(const MuxSessionServer&) = delete;
    MuxSessionServer& operator=(const MuxSessionServer&) = delete;

    // The address and port Start listens on (127.0.0.1 and a free port
    // unless set).
    void SetEndpoint(std::string address, int port);
    bool Start();
    // Ends the serving thread, closes the connections and the listening
    // socket: later connects are refused. The sessions are gone untold.
    void Stop();
    int GetPort() const { return listener.GetPort(); }

    // The public half of the key pair and the preamble, as the client's
    // settings hold them.
    const std::string& GetPreambleHex() const { return preambleHex; }
    std::string GetExponentHex() const { return keys.GetExponentHex(); }
    std::string GetModulusHex() const { return keys.GetModulusHex(); }

    // Starts the serving thread (after Start); a new session (an open, not
    // a reconnect) is told to the session handler before its packets, and
    // so is its end.
    bool Serve(PacketHandler handler, HttpResponder http = nullptr, MuxSessionHandler sessionHandler = nullptr);
    // Thread-safe while serving: a server packet for the session (sent at
    // once when connected, else after the reconnect; dropped when the
    // session ends or there is no such session); without a session, for the
    // newest one open.
    void Push(MuxSessionId session, const std::string& payload);
    void Push(const std::string& payload);
    // Closes every session's connection; the sessions stay for a reconnect.
    void DropConnection();
    // The next client data packet of any session is lost with its
    // connection: it is not read, and the connection closes.
    void LoseNextPacket();
    // The session of the next client data packet (any session) ends right
    // after the packet is handled: the client reads the server's close, the
    // handler's answers are never sent.
    void CloseAfterNextPacket();
    // While set, a session's connection is closed right after its open line,
    // so that the client's TCP attempt fails.
    void RefuseSessions(bool refuse);
    // The server killed and started again on its port (serving again when
    // it served): the sessions and their packets are gone, their ends told
    // to the session handler. With newKeys it
    // comes back with a key pair of its own and the preamble given, as a
    // new server process makes them. False when it cannot listen again.
    bool Restart(bool newKeys = false, std::string newPreambleHex = std::string());
    // Sessions opened and reconnects confirmed so far, of all sessions.
    int GetSessionCount();
    int GetReconnectCount();

    // How long a session may be without a connection before it is given up,
    // and how many sessions are kept at most.
    static constexpr std::chrono::minutes IdleLimit{10};
    static constexpr std::size_t MaxSessions = 256;
    // What the client of one session may leave unacknowledged.
    static constexpr std::size_t MaxUnacknowledgedPackets = 256;
    static constexpr std::size_t MaxUnacknowledgedBytes = 1u << 20;

private:
    using Clock = std::chrono::steady_clock;

    // A connection that reconnected to an encrypted session and has not
    // shown the session's key yet: its peer, what it read and the count of
    // server packets it says it received.
    struct Candidate
    {
        int socket = -1;
        std::uint32_t peer = 0;
        MuxFrameReader reader;
        int received = 0;
    };

    // A session served, the serving thread's: the peer of its connection,
    // whether the connection has shown the session's key (plain sessions
    // and opens always have), a reconnect waiting beside it, the bytes the
    // connection has not taken yet, since when it has taken none, and when
    // the session lost its connection. Shared with the pushing and
    // handling threads under the lock: the server packets the client has
    // not acknowledged, numbered from outboxBase (up to dataSent of them
    // have been made into frames) and their bytes, the client packets
    // waiting for the handler and whether a thread handles them, and what
    // the handler or a push asked for: the connection dropped, or the
    // session ended (with a close) after what it was sent before.
    struct Served : MuxServerSession
    {
        std::uint32_t peer = 0;
        bool proven = true;
        Candidate candidate;
        std::string unsent;
        Clock::time_point stalledSince;
        // Whether the client sent a data packet since the open, and when it
        // last did (the open's time before).
        bool requested = false;
        Clock::time_point lastRequest;
        Clock::time_point lostSince;
        std::deque<std::string> outbox;
        int outboxBase = 0;
        std::size_t outboxBytes = 0;
        std::deque<std::string> inbox;
        bool handling = false;
        bool dropAsked = false;
        bool endAsked = false;
    };

    // The serving thread's work.
    void ServeLoop();
    void AcceptOne();
    // Reads what came on a connection not yet told apart, and hands it on
    // once its first bytes tell.
    void ReadPending(int socket);
    // The open or reconnect line read, and the bytes after it.
    void ServeSession(int socket, std::uint32_t peer, const std::string& line, const std::string& rest);
    // An HTTP request on a thread of its own, its first bytes read.
    void StartHttp(int socket, std::uint32_t peer, const std::string& start);
    void ServeHttp(int socket, std::uint32_t peer, std::string request);
    // Reads what came on the session's waiting reconnect and handles it.
    void ReadCandidate(Served& session);
    // Handles the whole frames the waiting reconnect holds: the first data
    // packet that decrypts with the session's key makes it the session's
    // connection.
    void HandleCandidate(Served& session);
    void DropCandidate(Served& session);
    // The client's packets of the session, handled on a thread of its own
    // one after the other; the answers go to the outbox.
    void Handle(Served* session, MuxSessionId id);
    // What the handlers and pushes asked of the sessions: drops, ends and
    // outboxes past the bound.
    void DoAsked();
    // The packet joins the outbox, under the lock; past the bound the
    // session is to end.
    static void AddToOutbox(Served& session, const std::string& packet);
    // The served session of the id, or null.
    Served* Find(MuxSessionId id);
    // Reads once what came on the session's connection and handles it.
    void ReadFrames(Served& session);
    // Handles the whole frames the session's reader holds.
    void HandleBuffered(Served& session);
    // False when the session ended or lost its connection with the frame.
    bool HandleFrame(Served& session, const ByteArray& frame);
    // Queues the frame on the session's connection and sends what it takes.
    void Queue(Served& session, const ByteArray& frame);
    // Sends what the connection takes without waiting; false when it failed
    // and the connection was closed.
    bool Write(Served& session);
    // Sends the packets of the outbox the client has not been sent.
    void Flush(Served& session);
    // Closes the session's connection; the session stays for a reconnect,
    // and a reconnect waiting beside it takes its place, unshown.
    void Disconnect(Served& session);
    // The socket becomes the session's connection, the one before closed;
    // received is the count of server packets the client says it has.
    void Attach(Served& session, int socket, std::uint32_t peer, int received, bool proven);
    // The session ends, told to the session handler; with closing the
    // client is sent the server's close first.
    void EndSession(MuxSessionId id, bool closing);
    // Ends the serving thread and closes the sessions, told to the session
    // handler when tell is set, and the connections being told apart.
    void StopServing(bool tell);
    void Wake();

    std::string preambleHex;
    MuxKeyPair keys;
    std::string listenAddress = "127.0.0.1";
    int requestedPort = 0;
    LoopbackListener listener;

    // How long the loop sleeps at most, how long a connection may take to
    // send its first bytes (the open line whole), each HTTP request and
    // answer, and a session's connection to take any of the bytes sent to
    // it (else it is closed), and how many connections wait at most for
    // their first bytes, or are HTTP requests being served.
    static constexpr int PollMilliseconds = 200;
    static constexpr int FirstBytesMilliseconds = 2000;
    static constexpr int IoMilliseconds = 5000;
    static constexpr std::size_t MaxPendingConnections = 64;
    static constexpr std::size_t MaxCommandLength = 4096;
    // The longest HTTP body taken: a packet of the longest frame, six-bit
    // encoded, with its command.
    static constexpr std::size_t MaxHttpRequest = 128 * 1024;
    struct Pending
    {
        int socket = -1;
        std::uint32_t peer = 0;
        Clock::time_point since;
        std::string bytes;
    };
    // The serving thread's own state.
    std::thread thread;
    std::vector<Pending> pending;
    // The HTTP requests being served, and those still being read with when
    // they were accepted (shared with their threads under httpLock).
    WorkerThreads workers{MaxPendingConnections};
    std::mutex httpLock;
    std::map<int, Clock::time_point> httpReading;
    // The threads handling the sessions' packets.
    WorkerThreads handlers{2 * MaxSessions};
    MuxMissGuard misses;
    PacketHandler handler;
    HttpResponder responder;
    MuxSessionHandler newSession;
    int wakeRead = -1;
    int wakeWrite = -1;
    // Shared with the test under the lock.
    std::mutex lock;
    bool stopping = false;
    bool dropRequested = false;
    bool losing = false;
    bool closingNext = false;
    bool refusing = false;
    int sessions = 0;
    int reconnects = 0;
    // The session opened last while it lasts, for a push that names none.
    MuxSessionId newest = 0;
    // The sessions served, by id: added and removed by the serving thread
    // under the lock, so that a push finds its session.
    std::map<MuxSessionId, std::unique_ptr<Served>> served;
};

} // namespace Fm3
