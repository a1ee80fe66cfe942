#pragma once

#include "compat/os/net/HostLookup.h"
#include "compat/os/net/Sockets.h"
#include "engine/network/mux/MuxConnection.h"
#include "engine/network/mux/MuxFrameReader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Fm3
{

// The multiplexer transport over one raw TCP socket: the open, reconnect and
// close commands, the binary frames, numbered data packets with the server's
// acknowledgements, resending after a reconnect, and optional triple DES on
// every data payload. The socket is non-blocking and polled by Update, and
// nothing blocks: a host name is looked up on a thread of its own, and the
// connect of an open or a reconnect waits a moment only (a reachable server
// answers in milliseconds). Both are then followed by the updates, which
// count the try failed when the connection is not made within the
// connect's limit, so that a silent outage never holds the frames: a new
// session's transport then closes (the manager tries HTTP), a reconnect's
// try fails. What
// the socket cannot take at once waits, in order, for a later update; the
// work of one update is bounded, so that a backlog of the server's frames is
// drained over several updates. An open or reconnect that the server leaves
// unanswered for SilentServerSeconds counts as failed, and so does an open
// session whose packets wait for their acknowledgement while nothing at all
// has come from the server for as long (a network that silently drops
// everything): it reconnects. A broken session
// reconnects by itself MaxRetries times; when the last try has failed too it
// gives up and tells its listener (OnBadConnection) once, until Retry starts
// the tries again.
class MuxTcpConnection : public MuxConnection
{
public:
    static constexpr int ConnectTimeoutMilliseconds = 3000;
    // How long a connect waits for its connection before the frame goes on
    // without it.
    static constexpr int ConnectWaitMilliseconds = 100;
    static constexpr double RetryDelay = 2.0;
    static constexpr double RetryAfterCall = 0.5;
    static constexpr int MaxRetries = 3;
    static constexpr double AckInterval = 20.0;
    static constexpr int AckEvery = 10;
    static constexpr int ReceiveChunk = 65536;
    // At most this many bytes are read, and this many frames handled, in one
    // update.
    static constexpr int ReceiveBudget = 1 << 20;
    static constexpr int FramesPerUpdate = 4096;

    MuxTcpConnection();
    // Releases the queues and the key; closes a socket still open.
    ~MuxTcpConnection() override;

    // Queues one data packet; false (nothing queued, no number used) when its
    // payload would not fit the 16-bit length field.
    bool Send(const ByteArray& bytes) override;
    void Retry() override;
    bool HasGivenUp() const override { return gaveUp; }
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

    // Looks the host up, makes the socket and starts its connect, which the
    // updates follow when they are not done at once.
    bool SocketOpen();
    // The address the ended lookup found (the lookup dropped); false,
    // logged, when it found none.
    bool TakeLookedUpAddress(std::uint32_t& address);
    // The socket and its connect once the lookup has ended: 0 made, 1 under
    // way, -1 failed (logged, the error set).
    int ConnectLookedUp();
    // The connect, started; false (logged, closed) when it failed at once.
    bool StartSocketConnect(std::uint32_t address);
    // True while a connection is still being made within its limit; one
    // that failed or ran out of time closes a new session's transport and
    // ends a reconnect's try (the session goes bad and tries again later).
    bool ConnectUnderWay(double time);
    // One send call: the bytes the socket took (0 when it has no room), or
    // -1 for a socket error, which is reported (the session goes bad).
    int SocketSend(const std::uint8_t* bytes, int length);
    // Hands to the socket what waits, in order: the rest of a frame begun,
    // then commands, acknowledgements and the close, then queued frames
    // while the session is open; stops where the socket has no room. False
    // after a socket error.
    bool FlushOutput();
    // Appends bytes to go out after any frame begun, and flushes.
    bool QueueControl(const std::uint8_t* bytes, int length);
    // Forgets what waits to go out on the socket; a frame begun goes again
    // whole on the next socket.
    void ClearOutput();
    bool SocketReceive(ByteArray& frame);
    void MuxReply(const ByteArray& frame);
    void MuxReplyData(const ByteArray& frame);
    void MuxReplyAck(int count);
    void MuxReplyReconnect(int count);
    // Sends (or goes on sending) the oldest queued frame: true when it went
    // whole and moved to the sent list.
    bool MuxCmdSendRaw(bool& failed);
    void SendAck();
    // Sends the preamble and the command line ahead of anything else.
    bool SendCommand(const String& line);
    // An open or reconnect left unanswered too long.
    void OpeningTimedOut();
    // An open session with packets sent and not acknowledged that has heard
    // nothing from the server for SilentServerSeconds goes bad.
    void WatchForSilence(double time);
    void RetryInternal();
    void MuxSocketClose();
    void ReportNetworkError(bool retry);
    // A frame the session cannot follow: logged, the receive buffer
    // dropped, the session bad and reconnecting.
    void ProtocolError(const char* what, int value);

    SocketHandle socket = InvalidSocket;
    // The host's lookup while it runs.
    std::unique_ptr<HostLookup> lookup;
    // A connection is being made (its host looked up, or its connect under
    // way), since that update time (below 0 until the first update after
    // the start).
    bool connecting = false;
    double connectingSince = -1.0;
    bool socketsStarted = false;
    String preamble;
    int acknowledgedCount = 0;
    int nextPacketNumber = 0;
    std::deque<Packet> sendQueue;
    std::deque<Packet> sentList;
    // Bytes of the front frame of the send queue already in the socket.
    int frameOffset = 0;
    // Commands, acknowledgements and the close not yet in the socket, and
    // how many of them are.
    std::vector<std::uint8_t> controlOut;
    std::size_t controlOffset = 0;
    MuxFrameReader reader;
    std::vector<std::uint8_t> receiveChunk;
    // Bytes still to be read in this update.
    int receiveBudget = 0;
    // Whether the server ever confirmed the open of this session.
    bool confirmedOpen = false;
    // Time of the first update in the opening state, -1 when not opening.
    double openingSince = -1.0;
    // The time of the update in progress; the update in which the server's
    // bytes last came; the update that sent the oldest packet waiting for
    // its acknowledgement, when none waited before it.
    double updateTime = 0.0;
    double heardSince = 0.0;
    double waitingSince = -1.0;
    double retryTimer = 0.0;
    int retryCount = 0;
    // The tries are used up and the listener was told.
    bool gaveUp = false;
    double previousUpdate = 0.0;
    bool updated = false;
    int receivedSinceAck = 0;
    double ackTimer = 0.0;
    int droppedPackets = 0;
};

} // namespace Fm3
