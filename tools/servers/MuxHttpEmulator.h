#pragma once

#include "tools/servers/MuxKeyPair.h"
#include "tools/servers/MuxMissGuard.h"
#include "tools/servers/MuxSession.h"
#include "engine/network/mux/MuxFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Fm3
{

// A multiplexer server as the HTTP transport sees it, for the loopback HTTP
// server's Respond steps: it answers the POST bodies of "/mux" ("open&",
// "cryptoopen&", "send&", "sr&", "receive&", "close&") in the packet format
// and crypto of the multiplexer.
//
// Every open starts a session of its own, its id drawn at random (or, for
// a test, numbered from the first id given and counting up); the other
// requests name theirs by its id, and one it does not know (never opened,
// closed or given up) is answered "error". An address whose requests name
// unknown sessions again and again is refused for a while: its requests
// that miss are dropped unanswered, while those that name a live session
// are served (MuxMissGuard). A session keeps
// its own key, packets and pushed packets: an open or a close never
// touches another one. A session ends at its "close&", when no request has
// named it for IdleLimit, when the packets pushed to it that its client
// has not said it has pass MaxUnacknowledgedPackets or
// MaxUnacknowledgedBytes, or when an open finds MaxSessions of them and
// MuxSessionRoom picks it (never one a request named lately: the open is
// answered "error" instead); the session handler hears each end once. Idle
// sessions are looked for at every request.
//
// Packets of a session are taken in their order only: one whose number is
// past the next expected is refused with "wrongsorted" and not stored; one
// it has already is answered as the first time. On an encrypted session a
// packet is taken (or answered or refused) only when it decrypts with the
// session's key. The session key of an encrypted open is read with the
// process's test key. Packets pushed to a session go out with its next
// receiving answer, from the count the client says it has (no more than it
// was given); every receiving exchange is answered at once.
//
// Thread-safe: the server's threads answer the requests of several sessions
// at once while the test looks. The packet handler is called unlocked, one
// packet of a session at a time, so that no session waits for another's
// handling; the session handler is called with the emulator locked, and
// must not call back into it. A packet handler returns what answers the
// packet, and Push is for other threads.
class MuxHttpEmulator
{
public:
    // A session no request named for this long is given up.
    static constexpr std::chrono::minutes IdleLimit{10};
    // At most this many sessions are kept.
    static constexpr std::size_t MaxSessions = 256;
    // What a session may hold of packets pushed and not yet received.
    static constexpr std::size_t MaxUnacknowledgedPackets = 256;
    static constexpr std::size_t MaxUnacknowledgedBytes = 1u << 20;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Ids drawn at random, as a server gives them.
    MuxHttpEmulator() = default;
    // Ids numbered from the first one, counting up, as a test reads them.
    explicit MuxHttpEmulator(MuxSessionId firstSession);

    MuxHttpEmulator(const MuxHttpEmulator&) = delete;
    MuxHttpEmulator& operator=(const MuxHttpEmulator&) = delete;

    // The HTTP answer to one whole request from the peer address (IPv4,
    // host order); empty for no answer at all.
    std::string Respond(const std::string& request, std::uint32_t peer = 0);

    // The server's public key, as the client's settings hold it.
    std::string GetExponentHex() const { return keys.GetExponentHex(); }
    std::string GetModulusHex() const { return keys.GetModulusHex(); }

    // A data packet for the client of the session (dropped when the session
    // is not open); without a session, for the newest open one.
    void Push(MuxSessionId session, const std::string& payload);
    void Push(const std::string& payload);
    // Each new client packet (decrypted) goes to the handler with its
    // session, whose packets go out to that session like pushed ones; with
    // its drop set, the request that carried the packet gets no answer.
    // Called unlocked. Set before the requests come.
    void SetPacketHandler(MuxPacketHandler handler);
    // Told of every open, before the new session's packets, and once of
    // every session's end. Called with the emulator locked.
    void SetSessionHandler(MuxSessionHandler handler);
    // The time the idle sessions are measured with (the steady clock unless
    // set).
    void SetClock(Clock clock);
    // Bodies answered once each, in order, in place of the emulator's own.
    void QueueBody(std::string body);
    // The next count requests get no answer: the connection closes at once.
    void DropNext(int count);
    // While held, the answer to a receiving exchange waits (at most five
    // seconds each), so that the client's receive stays open; the other
    // requests are answered meanwhile.
    void HoldReceives(bool hold);

    // Whether the request bodies and lines and the client's packets are kept
    // for the getters below: they are unless turned off.
    void KeepRecords(bool keep);
    // The request bodies of every session in the order they came.
    std::vector<std::string> GetBodies();
    // The request lines ("POST /mux HTTP/1.0").
    std::vector<std::string> GetRequestLines();
    // Those below answer for the newest session, open or ended since.
    // The client's packets by number, decrypted; false for one not (yet)
    // received or that did not decrypt.
    bool GetPacket(int number, std::string& payload);
    // The client's packets taken so far.
    int GetPacketCount();
    // The numbers of the packets refused as out of order, in order.
    std::vector<int> GetRefused();
    bool HasSessionKey();
    // The sessions open now.
    std::size_t GetSessionCount();

    // "HTTP/1.0 200 OK" with a "Content-Length: " and the body.
    static std::string MakeAnswer(const std::string& body);

private:
    struct Session
    {
        MuxSessionId id = 0;
        bool open = true;
        bool hasKey = false;
        std::uint8_t key[MuxFrame::SessionKeyLength] = {};
        // The packets for the client it has not said it has, numbered from
        // pushedBase.
        std::deque<std::string> pushed;
        int pushedBase = 0;
        std::size_t pushedBytes = 0;
        // Past the bound of what it may hold: it ends.
        bool overflowing = false;
        // A packet of it is with the handler.
        bool handling = false;
        std::map<int, std::string> packets;
        // The number of the packet the session takes next.
        int nextPacket = 0;
        std::vector<int> refused;
        // Whether a request named it since the open, and when the last one
        // did (the open's time before).
        bool requested = false;
        std::chrono::steady_clock::time_point lastRequest;
    };

    std::string Answer(std::unique_lock<std::mutex>& guard, const std::string& body, std::uint32_t peer,
                       bool& dropAnswer);
    std::string Open(const std::string& command, const std::string& body);
    // The open session a request names; null for none.
    std::shared_ptr<Session> Find(const std::string& idText);
    // Gives up the sessions idle too long.
    void EndIdle(std::chrono::steady_clock::time_point now);
    void End(MuxSessionId id);
    std::string DataAnswer(Session& session, int from);
    // A packet for the client, unless too long for its 16-bit length; past
    // the bound the session ends.
    void Add(const std::shared_ptr<Session>& session, const std::string& payload);
    // The bytes of a packet's data (six-bit text after '*'), decrypted when
    // the session has a key; false when they are not the session's.
    static bool Decode(const Session& session, int number, const std::string& data, std::string& bytes);
    bool TakePacket(std::unique_lock<std::mutex>& guard, const std::shared_ptr<Session>& session, int number,
                    const std::string& bytes, bool& dropAnswer);
    std::string Refuse(Session& session, int number);
    std::chrono::steady_clock::time_point Now() const;

    std::mutex lock;
    MuxKeyPair keys;
    MuxPacketHandler packetHandler;
    MuxSessionHandler sessionHandler;
    Clock clock;
    std::map<MuxSessionId, std::shared_ptr<Session>> sessions;
    // The session opened last; kept for the getters after it ended.
    std::shared_ptr<Session> newest;
    // The next id when they count up; 0 while they are drawn at random.
    MuxSessionId nextId = 0;
    MuxMissGuard misses;
    // Told when a session's packet has left the handler.
    std::condition_variable handled;
    bool keepRecords = true;
    std::deque<std::string> queuedBodies;
    int drop = 0;
    bool holding = false;
    std::condition_variable released;
    std::vector<std::string> bodies;
    std::vector<std::string> requestLines;
};

} // namespace Fm3
