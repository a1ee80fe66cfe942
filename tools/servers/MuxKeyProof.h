#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/network/mux/MuxFrameReader.h"
#include "tools/servers/MuxServerSession.h"

#include <cstdint>
#include <string>

namespace Fm3
{

// The proof that a connection reconnected to an encrypted multiplexer
// session belongs to the session's client: the first data packet it sends
// that decrypts with the session's key shows it; a data packet that does
// not, or a close, fails it, and until then its acknowledgements wait. It
// holds the reconnect that waits beside the session's connection for its
// proof: its socket, peer, the bytes read of it and the count of server
// packets it says it received.
class MuxKeyProof
{
public:
    enum Verdict
    {
        Waiting,
        // The connection ended unproven.
        Gone,
        Failed,
        Proven,
    };

    // What a whole client frame of a connection not proven yet says.
    static Verdict Judge(const MuxServerSession& session, const ByteArray& frame);

    MuxKeyProof() = default;
    MuxKeyProof(const MuxKeyProof&) = delete;
    MuxKeyProof& operator=(const MuxKeyProof&) = delete;

    // The reconnect to wait for (the one before is closed), with the bytes
    // that came after its line; what they hold is for Examine.
    void Wait(int socket, std::uint32_t peer, int received, const std::string& rest);
    bool IsWaiting() const { return socket >= 0; }
    int GetSocket() const { return socket; }
    std::uint32_t GetPeer() const { return peer; }
    int GetReceived() const { return received; }

    // Reads once what came on the waiting reconnect and examines it.
    Verdict Read(const MuxServerSession& session, ByteArray& frame);
    // The whole frames read so far, up to the one that proves or fails it
    // (into frame).
    Verdict Examine(const MuxServerSession& session, ByteArray& frame);
    // The reconnect, proven or taking the connection's place, handed over:
    // its socket (returned) and what it read past its frames so far; it
    // waits no more.
    int Release(MuxFrameReader& reader);
    // The reconnect closed; it waits no more.
    void Drop();

private:
    int socket = -1;
    std::uint32_t peer = 0;
    MuxFrameReader reader;
    int received = 0;
};

} // namespace Fm3
