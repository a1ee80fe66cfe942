#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/network/mux/MuxFrame.h"
#include "tools/servers/MuxServerEndpoint.h"
#include "tools/servers/MuxServerSession.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// A multiplexer server on 127.0.0.1 at a port of the system's choice (or
// the endpoint set) for the transport's tests and benchmarks, with no thread:
// the caller drives it step by step between the client's updates (accept,
// read the open line, confirm, send data, acknowledge, ping, drop the
// connection, confirm a reconnect), every wait bounded by a timeout. It
// reads the session key of an encrypted open with the process's test key;
// its frames are the client's own frame code, its payloads triple DES with
// the session's IVs. The server that serves sessions side by side is
// MuxSessionServer.
class LoopbackMuxServer : public MuxServerEndpoint
{
public:
    // The preamble a session must start with, 9 bytes as 18 hex digits.
    explicit LoopbackMuxServer(std::string preambleHex = "4d55585445535431ff");
    ~LoopbackMuxServer();

    LoopbackMuxServer(const LoopbackMuxServer&) = delete;
    LoopbackMuxServer& operator=(const LoopbackMuxServer&) = delete;

    bool Start() { return Listen(); }
    // Closes the connection and the listening socket: later connects are
    // refused.
    void Stop();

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
    // Decrypts one 128-byte RSA block with the private key, no padding.
    bool DecryptBlock(const std::uint8_t* in, std::vector<std::uint8_t>& out) const
    {
        return keys.DecryptBlock(in, out);
    }
    void ForgetSessionKey() { session.hasKey = false; }
    bool HasSessionKey() const { return session.hasKey; }
    const std::uint8_t* GetSessionKey() const { return session.key; }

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
    std::string MakeData(const std::string& payload) { return session.MakeData(payload); }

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
    int GetDataSent() const { return session.dataSent; }
    int GetDataRead() const { return session.dataRead; }
    void SetDataRead(int count) { session.dataRead = count; }

private:
    // Reads exactly count bytes.
    bool ReadExactly(std::uint8_t* out, int count, int timeoutMilliseconds);

    MuxServerSession session;
};

} // namespace Fm3
