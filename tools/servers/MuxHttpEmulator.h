#pragma once

#include "tools/servers/LoopbackMuxServer.h"

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Fm3
{

// A multiplexer server as the HTTP transport sees it, for the loopback HTTP
// server's Respond steps: it answers the POST bodies of "/mux" ("open&",
// "cryptoopen&", "send&", "sr&", "receive&", "close&") in the packet format
// and crypto of the multiplexer. Packets are taken in their order only: one
// whose number is past the next expected is refused with "wrongsorted" and
// not stored; one it has already is answered as the first time. The session key of an encrypted open is read
// with the test key of the loopback multiplexer server. Packets the test
// pushes go out with the next receiving answer, from the count the client
// says it has; every receiving exchange is answered at once. Thread-safe:
// the server's thread answers while the test looks.
class MuxHttpEmulator
{
public:
    explicit MuxHttpEmulator(std::string connectionId = "42");

    MuxHttpEmulator(const MuxHttpEmulator&) = delete;
    MuxHttpEmulator& operator=(const MuxHttpEmulator&) = delete;

    // The HTTP answer to one whole request; empty for no answer at all.
    std::string Respond(const std::string& request);

    // The server's public key, as the client's settings hold it.
    std::string GetExponentHex() const { return keys.GetExponentHex(); }
    std::string GetModulusHex() const { return keys.GetModulusHex(); }

    // A data packet for the client of the session; without a session, for
    // the newest one.
    void Push(MuxSessionId session, const std::string& payload);
    void Push(const std::string& payload);
    // Each new client packet (decrypted) goes to the handler, whose packets
    // go out like pushed ones; with its drop set, the request that carried
    // the packet gets no answer. Called with the emulator locked: the
    // handler must not call back into it.
    void SetPacketHandler(MuxPacketHandler handler);
    // Told of every open, before the new session's packets, and of every
    // session's end.
    void SetSessionHandler(MuxSessionHandler handler);
    // Bodies answered once each, in order, in place of the emulator's own.
    void QueueBody(std::string body);
    // The next count requests get no answer: the connection closes at once.
    void DropNext(int count);
    // While held, the answer to a receiving exchange waits (at most five
    // seconds each), so that the client's receive stays open.
    void HoldReceives(bool hold);

    // Whether the request bodies and lines and the client's packets are kept
    // for the getters below: they are unless turned off.
    void KeepRecords(bool keep);
    // The request bodies in the order they came.
    std::vector<std::string> GetBodies();
    // The request lines ("POST /mux HTTP/1.0").
    std::vector<std::string> GetRequestLines();
    // The client's packets by number, decrypted; false for one not (yet)
    // received or that did not decrypt.
    bool GetPacket(int number, std::string& payload);
    // The client's packets taken so far.
    int GetPacketCount();
    // The numbers of the packets refused as out of order, in order.
    std::vector<int> GetRefused();
    bool HasSessionKey();

    // "HTTP/1.0 200 OK" with a "Content-Length: " and the body.
    static std::string MakeAnswer(const std::string& body);

private:
    std::string Answer(const std::string& body);
    std::string DataAnswer(int from);
    // A packet for the client, unless too long for its 16-bit length.
    void Add(const std::string& payload);
    bool TakePacket(int number, const std::string& data);
    std::string Refuse(int number);

    std::mutex lock;
    LoopbackMuxServer keys;
    MuxPacketHandler packetHandler;
    MuxSessionHandler sessionHandler;
    std::string connectionId;
    bool hasKey = false;
    std::uint8_t sessionKey[MuxFrame::SessionKeyLength] = {};
    // The packets for the client it has not said it has, numbered from
    // pushedBase.
    std::deque<std::string> pushed;
    int pushedBase = 0;
    bool keepRecords = true;
    std::deque<std::string> queuedBodies;
    int drop = 0;
    bool dropCurrent = false;
    bool holding = false;
    std::condition_variable released;
    std::vector<std::string> bodies;
    std::vector<std::string> requestLines;
    std::map<int, std::string> packets;
    // The number of the packet the session takes next.
    int nextPacket = 0;
    std::vector<int> refused;
};

} // namespace Fm3
