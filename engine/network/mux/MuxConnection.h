#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/String.h"
#include "engine/network/mux/MuxFrame.h"

#include <cstdint>

namespace Fm3
{

class MmxBatchRequest;
class MuxConnectionListener;

// A multiplexer transport: one long-lived session with a multiplexer server
// that carries opaque data packets both ways. Polled once per frame on the
// main thread; it has no thread of its own. The TCP and HTTP transports
// derive from it; this base holds what they share: the states, the listener,
// the server, the session key and its RSA encryption, and the text forms of
// the open commands.
class MuxConnection
{
public:
    enum State
    {
        StateClosed = 0,
        StateOpen = 1,
        StateBadConnection = 2,
        StateOpening = 3,
        StateClosing = 4,
    };

    // How long a server may stay silent: an HTTP exchange without its answer,
    // a TCP open or reconnect without its confirmation.
    static constexpr double SilentServerSeconds = 40.0;

    // Copies the server's RSA key from the installed settings.
    MuxConnection();
    virtual ~MuxConnection();

    MuxConnection(const MuxConnection&) = delete;
    MuxConnection& operator=(const MuxConnection&) = delete;

    // Queues one data packet; false when it cannot be sent at all.
    virtual bool Send(const ByteArray& bytes) = 0;
    // Encodes the batch (it counts as sent) and queues its bytes as one data
    // packet; the batch is not kept, so a temporary one may go at once.
    virtual bool SendRequest(MmxBatchRequest* batch);
    virtual void Retry() = 0;
    // Whether a broken session has stopped trying to heal by itself: only a
    // Retry (or a new session) brings it back.
    virtual bool HasGivenUp() const { return state == StateBadConnection; }
    virtual void Update(double time) = 0;
    virtual void SetServer(const String& host, int port, int index) = 0;
    virtual void Open(bool encrypted) = 0;
    virtual void Close() = 0;
    virtual void Destroy() = 0;

    void SetListener(MuxConnectionListener* newListener) { listener = newListener; }
    MuxConnectionListener* GetListener() const { return listener; }

    int GetState() const { return state; }
    const String& GetHost() const { return host; }
    int GetPort() const { return port; }
    int GetIndex() const { return index; }
    bool IsEncrypted() const { return encrypted; }
    int GetConnectionId() const { return connectionId; }
    int GetSentCounter() const { return sentCounter; }
    int GetReceivedCounter() const { return receivedCounter; }

    // RSA encryption of in with the server's public key, without padding:
    // 127-byte chunks, each left-aligned in a 127-byte big-endian field and
    // written as one 128-byte block; (length / 127 + 1) blocks, zero-filled.
    // False (out empty) when the key is missing or unusable.
    bool RsaEncrypt(ByteArray& out, const ByteArray& in) const;

    // Hexadecimal text to bytes, two digits a byte, high digit first; upper-
    // and lower-case digits alike, any other character counts as 0. A text
    // of odd length is a number with its leading 0 left out: "10001" gives
    // 01 00 01.
    static void HexDecode(ByteArray& out, const String& text);

    // The random number R of an open command: a 15-bit draw (0 to 32767)
    // scaled to 0 .. 2^31 - 1. Drawn from a generator of its own, apart
    // from anything the race simulation draws.
    static int MakeOpenNumber();

    // "closed", "open", "badconnection", "opening", "closing".
    static const char* GetStateName(int state);

protected:
    // A new 24-byte session key from the system's random source: false when
    // the source fails.
    bool MakeSessionKey();
    // K: the six-bit text of the RSA block of the session key (171
    // characters); false when it cannot be made.
    bool MakeEncryptedKeyText(String& out) const;
    // Overwrites the session key.
    void ClearSessionKey();

    MuxConnectionListener* listener = nullptr;
    int state = StateClosed;
    String host;
    int index = -1;
    int port = -1;
    bool encrypted = false;
    String rsaExponent;
    String rsaModulus;
    std::uint8_t sessionKey[MuxFrame::SessionKeyLength] = {};
    int connectionId = 0;
    int confirmWord = 0;
    int sentCounter = 0;
    int receivedCounter = 0;
};

// Appends the six-bit text of count bytes from start: every 3 bytes give 4
// characters of 6 bits each (a tail of 2 bytes gives 3, of 1 byte 2; no
// padding), 0-9 as '0'-'9', 10-35 'A'-'Z', 36-61 'a'-'z', 62 '.', 63 '-'.
void SixBitEncode(String& out, const ByteArray& bytes, int start, int count);

} // namespace Fm3
