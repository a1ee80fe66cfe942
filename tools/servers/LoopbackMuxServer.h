#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxFrameReader.h"
#include "tools/servers/MuxSession.h"
#include "tools/servers/WorkerThreads.h"

#include <atomic>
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

struct evp_pkey_st;

namespace Fm3
{

// A small multiplexer server on 127.0.0.1 at a port of the system's choice
// (or the endpoint set), for tests, benchmarks and the server program. In
// step mode it has no thread: the caller drives it step by step between the client's updates (accept, read
// the open line, confirm, send data, acknowledge, ping, drop the connection, confirm a reconnect), every wait
// bounded by a timeout. It holds a test RSA key pair of its own (one per process) and reads the session key
// of an encrypted open with the private half; its frames are the client's own frame code, its payloads triple
// DES with the session's IVs.
//
// Or it serves on a thread of its own (Serve): every connection whose first
// bytes are the preamble belongs to a session. Each plain or encrypted open
// starts a session of its own, side by side with the others, and is
// confirmed with its connection id; a reconnect to a session is confirmed
// with the count of client packets read and gets the server packets the
// client missed; a close request is confirmed and ends only its session.
// Every client data packet is acknowledged and handed to the packet handler
// with its session's id, whose packets go out on that session in order. A
// session that has had no connection for IdleLimit ends, and so does the one
// heard from longest ago when an open would make more than MaxSessions. A
// connection that starts with anything else is one HTTP request, answered by
// the HTTP responder and closed, so that the client's HTTP transport finds
// the "/mux" emulator on the same port. While serving, the step operations
// are the thread's: the test uses the thread-safe ones below.
class LoopbackMuxServer
{
public:
    using PacketHandler = MuxPacketHandler;
    // The whole HTTP answer to one whole request; empty for none.
    using HttpResponder = std::function<std::string(const std::string& request)>;

    // The preamble a session must start with, 9 bytes as 18 hex digits.
    explicit LoopbackMuxServer(std::string preambleHex = "4d55585445535431ff");
    ~LoopbackMuxServer();

    LoopbackMuxServer(const LoopbackMuxServer&) = delete;
    LoopbackMuxServer& operator=(const LoopbackMuxServer&) = delete;

    // The address and port Start listens on (127.0.0.1 and a free port
    // unless set).
    void SetEndpoint(std::string address, int port);
    bool Start();
    // Ends the serving thread, closes the connections and the listening
    // socket: later connects are refused. The sessions are gone untold.
    void Stop();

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
    // to the session handler, and ids count from the first one again. With newKeys it
    // comes back with a key pair of its own and the preamble given, as a
    // new server process makes them. False when it cannot listen again.
    bool Restart(bool newKeys = false, std::string newPreambleHex = std::string());
    // Serving: the id the next open gets, the ones after counting up from
    // it (1 unless set; again after a restart). A server process that picks
    // one at random never hands a player the id a client of the process
    // before still reconnects with.
    void SetFirstSessionId(MuxSessionId id);
    // Sessions opened and reconnects confirmed so far, of all sessions.
    int GetSessionCount();
    int GetReconnectCount();
    int GetPort() const { return port; }

    // The public half of the test key and the preamble, as the client's
    // settings hold them.
    const std::string& GetPreambleHex() const { return preambleHex; }
    std::string GetExponentHex() const;
    std::string GetModulusHex() const;

    // Waits for the next connection (the one before is closed).
    bool Accept(int timeoutMilliseconds = 5000);
    // Reads the preamble and the command line of a session's start: the
    // line up to and with " HTTP/1.1", and the "\r\n\r\n" after it when the
    // line is not a reconnect. False when the bytes do not come in time.
    bool ReadCommand(std::string& preamble, std::string& line, int timeoutMilliseconds = 5000);
    // The session key of an encrypted open line (after "&*"), read with the
    // private key: false when the line holds no key or it does not decrypt.
    // block receives the whole decrypted 128-byte block.
    bool TakeSessionKey(const std::string& line, std::vector<std::uint8_t>* block = nullptr);
    // The bytes of a six-bit text (no padding); false for a foreign
    // character.
    static bool SixBitDecode(const std::string& text, std::vector<std::uint8_t>& out);
    // Decrypts one 128-byte RSA block with the private key, no padding.
    bool DecryptBlock(const std::uint8_t* in, std::vector<std::uint8_t>& out) const;
    void ForgetSessionKey() { step.hasKey = false; }
    bool HasSessionKey() const { return step.hasKey; }
    const std::uint8_t* GetSessionKey() const { return step.key; }

    bool SendRaw(const std::string& bytes);
    bool SendFrame(const ByteArray& frame);
    bool SendConfirmOpen(std::uint32_t connectionId, std::uint32_t second = 0);
    bool SendAck(std::uint32_t count);
    bool SendConfirmReconnect(std::uint32_t count);
    bool SendSingle(int type);
    // One data frame, encrypted with the session key (IV: the number of data
    // packets this server sent before) when it has one.
    bool SendData(const std::string& payload);
    // The bytes of a data frame as SendData would send them, and counts it;
    // empty, and not counted, for a payload too long for a frame.
    std::string MakeData(const std::string& payload);
    // Whether the payload fits a data frame also encrypted.
    static bool Fits(const std::string& payload);

    // The next client frame, whole.
    bool ReadFrame(ByteArray& frame, int timeoutMilliseconds = 5000);
    // The next client frame, which must be a data frame: its payload,
    // decrypted (IV: the number of client data packets read before) when the
    // session has a key. False for another frame or a bad padding; with
    // skipAcks, acknowledgements before it are read and passed over.
    bool ReadData(std::string& payload, int timeoutMilliseconds = 5000, bool skipAcks = false);
    // Whether any byte arrives within the time.
    bool HasBytes(int timeoutMilliseconds);

    // Ends the connection (the client reads its close).
    void Drop();

    // Data packets sent to and read from the client in this session; a
    // confirmed reconnect sets the latter to its count.
    int GetDataSent() const { return step.dataSent; }
    int GetDataRead() const { return step.dataRead; }
    void SetDataRead(int count) { step.dataRead = count; }

    // Serving: how long a session may be without a connection before it is
    // given up, and how many sessions are kept at most.
    static constexpr std::chrono::minutes IdleLimit{10};
    static constexpr std::size_t MaxSessions = 256;

private:
    using Clock = std::chrono::steady_clock;

    // One session's connection and counts: the step mode's one, or one of
    // those served.
    struct Session
    {
        MuxSessionId id = 0;
        int connection = -1;
        MuxFrameReader reader;
        std::uint8_t key[MuxFrame::SessionKeyLength] = {};
        bool hasKey = false;
        // Data packets this server made for the client in this session (up
        // to the client's count after a reconnect), and client data packets
        // read.
        int dataSent = 0;
        int dataRead = 0;
        // Served only, the serving thread's: the bytes the connection has
        // not taken yet, since when it has taken none, when the client was
        // last heard from and when the session lost its connection.
        std::string unsent;
        Clock::time_point stalledSince;
        Clock::time_point lastHeard;
        Clock::time_point lostSince;
        // Shared with the pushing thread under the lock: the server packets
        // the client has not acknowledged, numbered from outboxBase; up to
        // dataSent of them have been made into frames.
        std::deque<std::string> outbox;
        int outboxBase = 0;
    };

    // Reads exactly count bytes.
    bool ReadExactly(std::uint8_t* out, int count, int timeoutMilliseconds);
    // The session key of an encrypted open line, read with the private key.
    bool ReadSessionKey(const std::string& line, std::uint8_t* key, std::vector<std::uint8_t>* block) const;
    // The bytes of a data frame for the session, counted; empty, and not
    // counted, for a payload too long for a frame.
    static std::string MakeData(Session& session, const std::string& payload);
    // The payload of a data frame, decrypted when the session has a key.
    static bool TakeData(Session& session, const ByteArray& frame, std::string& payload);

    // The key pair of its own after a restart with new keys, else the
    // process's test key.
    evp_pkey_st* Key() const;

    // The serving thread's work.
    void ServeLoop();
    void AcceptOne();
    // Reads what came on a connection not yet told apart, and hands it on
    // once its first bytes tell.
    void ReadPending(int socket);
    // The open or reconnect line read, and the bytes after it.
    void ServeSession(int socket, const std::string& line, const std::string& rest);
    // An HTTP request on a thread of its own, its first bytes read.
    void StartHttp(int socket, const std::string& start);
    void ServeHttp(int socket, std::string request);
    // The served session of the id, or null.
    Session* Find(MuxSessionId id);
    // Reads once what came on the session's connection and handles it.
    void ReadFrames(Session& session);
    // Handles the whole frames the session's reader holds.
    void HandleBuffered(Session& session);
    // False when the session ended or lost its connection with the frame.
    bool HandleFrame(Session& session, const ByteArray& frame);
    // Queues the frame on the session's connection and sends what it takes.
    void Queue(Session& session, const ByteArray& frame);
    // Sends what the connection takes without waiting; false when it failed
    // and the connection was closed.
    bool Write(Session& session);
    // Sends the packets of the outbox the client has not been sent.
    void Flush(Session& session);
    // Closes the session's connection; the session stays for a reconnect.
    void Disconnect(Session& session);
    // The session ends, told to the session handler; with closing the
    // client is sent the server's close first.
    void EndSession(MuxSessionId id, bool closing);
    // Ends the serving thread and closes the sessions, told to the session
    // handler when tell is set, and the connections being told apart.
    void StopServing(bool tell);
    void Wake();

    std::string preambleHex;
    evp_pkey_st* ownKey = nullptr;
    std::string listenAddress = "127.0.0.1";
    int requestedPort = 0;
    int listener = -1;
    int port = 0;
    // The step mode's session.
    Session step;

    // Serving: how long the loop sleeps at most, how long a connection may
    // take to send its first bytes (the open line whole), each HTTP request
    // and answer, and a session's connection to take any of the bytes sent
    // to it (else it is closed), and how many connections wait at most for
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
        std::chrono::steady_clock::time_point until;
        std::string bytes;
    };
    // The serving thread's own session state.
    std::thread thread;
    std::vector<Pending> pending;
    // The HTTP requests being served.
    WorkerThreads workers{MaxPendingConnections};
    PacketHandler handler;
    HttpResponder responder;
    MuxSessionHandler newSession;
    int wakeRead = -1;
    int wakeWrite = -1;
    MuxSessionId firstId = 1;
    MuxSessionId lastId = 0;
    // Shared with the test under the lock.
    std::mutex lock;
    bool stopping = false;
    bool dropRequested = false;
    bool losing = false;
    bool closingNext = false;
    bool refusing = false;
    int sessions = 0;
    int reconnects = 0;
    // The sessions served, by id: added and removed by the serving thread
    // under the lock, so that a push finds its session.
    std::map<MuxSessionId, std::unique_ptr<Session>> served;
};

} // namespace Fm3
