#pragma once

#include "compat/os/net/Sockets.h"
#include "engine/network/mux/MuxConnection.h"
#include "engine/network/mux/MuxFrameReader.h"

#include <deque>
#include <vector>

namespace Fm3
{

// The multiplexer transport over one raw TCP socket: the open, reconnect and
// close commands, the binary frames, numbered data packets with the server's
// acknowledgements, resending after a reconnect, and optional triple DES on
// every data payload. The socket is non-blocking and polled by Update; only
// resolving and connecting block (the connect at most ConnectTimeout).
class MuxTcpConnection : public MuxConnection
{
public:
    static constexpr int ConnectTimeoutMilliseconds = 20000;
    static constexpr double RetryDelay = 2.0;
    static constexpr double RetryAfterCall = 0.5;
    static constexpr int MaxRetries = 3;
    static constexpr double AckInterval = 20.0;
    static constexpr int AckEvery = 10;
    static constexpr int ReceiveChunk = 65536;

    MuxTcpConnection();
    // Releases the queues and the key; closes a socket still open.
    ~MuxTcpConnection() override;

    // Queues one data packet; false (nothing queued, no number used) when its
    // payload would not fit the 16-bit length field.
    bool Send(const ByteArray& bytes) override;
    void Retry() override;
    void Update(double time) override;
    void SetServer(const String& host, int port, int index) override;
    void Open(bool encrypted) override;
    void Close() override;
    void Destroy() override;

    int GetAcknowledgedCount() const { return acknowledgedCount; }
    int GetNextPacketNumber() const { return nextPacketNumber; }
    int GetQueuedCount() const { return static_cast<int>(sendQueue.size()); }
    int GetSentListCount() const { return static_cast<int>(sentList.size()); }
    int GetRetryCount() const { return retryCount; }
    int GetDroppedPacketCount() const { return droppedPackets; }

private:
    struct Packet
    {
        ByteArray frame;
        int number;
    };

    bool SocketOpen();
    bool SocketSend(const std::uint8_t* bytes, int length);
    bool SocketReceive(ByteArray& frame);
    void MuxReply(const ByteArray& frame);
    void MuxReplyData(const ByteArray& frame);
    void MuxReplyAck(int count);
    void MuxReplyReconnect(int count);
    bool MuxCmdSendRaw();
    void SendAck();
    // Sends the preamble and the command line in one call.
    bool SendCommand(const String& line);
    void RetryInternal();
    void MuxSocketClose();
    void ReportNetworkError(bool retry);
    // A frame the session cannot follow: logged, the receive buffer
    // dropped, the session bad and reconnecting.
    void ProtocolError(const char* what, int value);

    SocketHandle socket = InvalidSocket;
    bool socketsStarted = false;
    String preamble;
    int acknowledgedCount = 0;
    int nextPacketNumber = 0;
    std::deque<Packet> sendQueue;
    std::deque<Packet> sentList;
    MuxFrameReader reader;
    std::vector<std::uint8_t> receiveChunk;
    double retryTimer = 0.0;
    int retryCount = 0;
    double previousUpdate = 0.0;
    bool updated = false;
    int receivedSinceAck = 0;
    double ackTimer = 0.0;
    int droppedPackets = 0;
};

} // namespace Fm3
