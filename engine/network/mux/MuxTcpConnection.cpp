/*
 * Carries one multiplexer session over a non-blocking TCP socket, advanced by Update. Open starts
 * the connect and queues a text command; the server's confirmation opens the session. Send turns
 * requests into numbered frames in sendQueue, FlushOutput moves them to sentList as they go out,
 * and they stay there until acknowledged so that a reconnect can send them again. Incoming bytes
 * pass through the frame reader to MuxReply, which updates the counters or calls the listener. A
 * network or protocol error on a confirmed session marks it bad, and Update then reconnects after
 * a delay.
 */
#include "engine/network/mux/MuxTcpConnection.h"

#include "compat/os/net/SocketErrors.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxSettings.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

String Decimal(int value)
{
    return String(std::to_string(value).c_str());
}

// Null for a code outside the table: ReportNetworkError then prints the number, ConnectUnderWay
// prints nothing more.
const char* SocketErrorText(int error)
{
    switch (error)
    {
    case SocketError::AccessDenied: return "Socket permission denied, maybe socket is in use by another app.";
    case SocketError::TooManyFiles: return "Too many open sockets";
    case SocketError::WouldBlock: return "Wouldblock";
    case SocketError::AlreadyInProgress: return "Operation already in progress";
    case SocketError::NotASocket: return "Object is not a socket";
    case SocketError::MessageSize: return "Message too long";
    case SocketError::AddressInUse: return "Address already in use";
    case SocketError::AddressNotAvailable: return "Cannot assign requested address";
    case SocketError::NetworkDown: return "Network is down";
    case SocketError::NetworkUnreachable: return "Network is unreachable";
    case SocketError::NetworkReset: return "Network dropped connection on reset";
    case SocketError::ConnectionAborted: return "Software caused connection abort";
    case SocketError::ConnectionReset: return "Connection reset/closed by peer";
    case SocketError::Shutdown: return "Network was shutdown";
    case SocketError::TimedOut: return "Connection timed out";
    case SocketError::ConnectionRefused: return "Connection refused";
    case SocketError::HostDown: return "Remote host is down";
    case SocketError::HostNotFound: return "Host not found";
    default: return nullptr;
    }
}

} // namespace

// The preamble is copied here, and reconnects use this copy too; settings loaded later reach
// transports made after that.
MuxTcpConnection::MuxTcpConnection() : preamble(MuxSettings::Get().preamble)
{
}

MuxTcpConnection::~MuxTcpConnection()
{
    // The manager closes the socket before; one left open is not leaked.
    if (socket != InvalidSocket)
        CloseSocket(socket);
    // The flag pairs one CleanupSockets with one successful StartSockets; MuxSocketClose clears
    // it, so the cleanup does not run twice.
    if (socketsStarted)
        CleanupSockets();
}

void MuxTcpConnection::SetServer(const String& newHost, int newPort, int newIndex)
{
    host = newHost;
    port = newPort;
    index = newIndex;
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::SetServer: host %s, port %i, index %i", host.GetText(),
                      port, index);
}

// True means connected or still under way, with connecting telling which; ConnectUnderWay finishes
// the second case. On false no socket is left open.
bool MuxTcpConnection::SocketOpen()
{
    if (StartSockets(1) != 0)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, WSAStartup failed");
        return false;
    }
    socketsStarted = true;
    // A name is looked up while the frames go on, a dotted address at once.
    lookup = std::make_unique<HostLookup>(std::string(host.GetText(), static_cast<std::size_t>(host.GetLength())));
    if (!lookup->IsDone())
    {
        connecting = true;
        // No clock is at hand here; a negative value lets ConnectUnderWay stamp the start with its
        // first time.
        connectingSince = -1.0;
        return true;
    }
    std::uint32_t address = 0;
    if (!TakeLookedUpAddress(address))
    {
        MuxSocketClose();
        return false;
    }
    socket = OpenStreamSocket();
    if (socket == InvalidSocket)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, socket creation failed");
        MuxSocketClose();
        return false;
    }
    return StartSocketConnect(address);
}

bool MuxTcpConnection::TakeLookedUpAddress(std::uint32_t& address)
{
    int error = 0;
    const bool found = lookup && lookup->GetAddress(address, error);
    // Released whether found or not, because ConnectUnderWay takes a null lookup to mean that the
    // socket itself is connecting.
    lookup.reset();
    if (found)
        return true;
    SetSocketError(error);
    Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, could not resolve host");
    return false;
}

// Gives the outcome in the same form as StartConnect: negative for failed, 0 for connected,
// positive for under way. On failure it closes nothing, since the cleanup differs between a new
// session and a confirmed one and ConnectUnderWay decides that.
int MuxTcpConnection::ConnectLookedUp()
{
    std::uint32_t address = 0;
    if (!TakeLookedUpAddress(address))
        return -1;
    socket = OpenStreamSocket();
    if (socket == InvalidSocket)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, socket creation failed");
        return -1;
    }
    if (SetSocketNonBlocking(socket, true) != 0)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, could not set socket unblocked");
        return -1;
    }
    return StartConnect(socket, address, port);
}

bool MuxTcpConnection::StartSocketConnect(std::uint32_t address)
{
    if (SetSocketNonBlocking(socket, true) != 0)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, could not set socket unblocked");
        MuxSocketClose();
        return false;
    }
    // Negative is a failure, 0 a finished connect, positive one still under way. If the short wait
    // itself fails, the outcome stays positive and the updates check the connect again.
    int outcome = StartConnect(socket, address, port);
    // A reachable server answers within the short wait; a silent one is
    // left to the updates.
    if (outcome > 0 && WaitSocket(socket, false, true, ConnectWaitMilliseconds) >= 0)
        outcome = CheckConnect(socket);
    if (outcome < 0)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, could not connect to socket");
        MuxSocketClose();
        return false;
    }
    connecting = outcome > 0;
    connectingSince = -1.0;
    if (!connecting)
        SetSocketNoDelay(socket, true);
    return true;
}

// True while the lookup or the connect is pending. False covers nothing to do, connected and
// failed; after a failure the state is already closed or bad, so Update has to look at it before
// it goes on.
bool MuxTcpConnection::ConnectUnderWay(double time)
{
    if (!connecting)
        return false;
    if (connectingSince < 0.0)
        connectingSince = time;
    // The host's lookup first, then the connect it leads to.
    int outcome = 1;
    // A lookup that is not done keeps the outcome at 1, so it counts as pending.
    if (!lookup)
        outcome = CheckConnect(socket);
    else if (lookup->IsDone())
        outcome = ConnectLookedUp();
    // The limit covers lookup and connect together, because connectingSince is not stamped again
    // between them.
    if (outcome > 0 && time - connectingSince <= ConnectTimeoutMilliseconds / 1000.0)
        return true;
    connecting = false;
    lookup.reset();
    if (outcome == 0)
    {
        SetSocketNoDelay(socket, true);
        return false;
    }
    // Refused, or no answer within the connect's limit: the try failed.
    if (outcome > 0)
        SetSocketError(SocketError::TimedOut);
    // Kept aside because closing the socket can overwrite the error; it is put back afterwards.
    const int error = GetSocketError();
    Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketOpen: Error, could not connect to socket");
    if (!confirmedOpen)
    {
        // A new session's connect: as a connect that failed at once, the
        // transport closed, so that the manager tries HTTP.
        if (const char* text = SocketErrorText(error))
            Log::CategoryError(NetworkLogCategory, "%s", text);
        MuxSocketClose();
        SetSocketError(error);
        return false;
    }
    if (socket != InvalidSocket && CloseSocket(socket) != 0)
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxSocketClose: error on closing socket");
    // MuxSocketClose is not used here: it would set the state to closed, and Update does nothing
    // for a closed session, so no further try would follow. The queues stay as they are for the
    // next reconnect.
    socket = InvalidSocket;
    ClearOutput();
    SetSocketError(error);
    ReportNetworkError(true);
    return false;
}

void MuxTcpConnection::Open(bool encrypt)
{
    encrypted = encrypt;
    // Failures in this method leave or return the state to closed unless sending the command
    // itself fails; the manager reads closed as a failed attempt.
    if (state != StateClosed)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::Open: Error, connection is not closed.");
        return;
    }
    if (preamble.GetLength() != 18)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::Open: Error, no multiplexer preamble configured");
        return;
    }
    // The connection is made while the frames go on; the open command
    // waits for it.
    if (!SocketOpen())
        return;

    // Set after SocketOpen, whose failure path leaves the state closed.
    state = StateOpening;
    String line;
    if (encrypted)
    {
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Open: Opening encrypted connection to MUX");
        String key;
        if (!MakeSessionKey() || !MakeEncryptedKeyText(key))
        {
            Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::Open: Error, could not make the session key");
            // The key must not outlive the failed attempt, and MuxSocketClose takes the state back
            // from opening to closed.
            ClearSessionKey();
            MuxSocketClose();
            return;
        }
        // The log line below leaves this text out because it carries the encrypted session key.
        line = String("cryptodirect&") + Decimal(index) + "&" + Decimal(MakeOpenNumber()) + "&*" + key +
               " HTTP/1.1\r\n\r\n";
        Log::CategoryInfo(NetworkLogCategory, "Sending crypted mux open command");
    }
    else
    {
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Open: Opening connection to MUX");
        // Index 3 and open number 17 give "direct&3&17 HTTP/1.1" followed by an empty line.
        line = String("direct&") + Decimal(index) + "&" + Decimal(MakeOpenNumber()) + " HTTP/1.1\r\n\r\n";
        Log::CategoryInfo(NetworkLogCategory, "Sending mux open command: %s", line.GetText());
    }
    SendCommand(line);
}

bool MuxTcpConnection::SendCommand(const String& line)
{
    ByteArray command;
    MuxConnection::HexDecode(command, preamble);
    const int preambleLength = command.GetQuantity();
    // The 18 digits decode to 9 bytes and the line follows them: the 24 characters of "direct&3&17
    // HTTP/1.1" with its two line ends make 33 bytes. The resize has to keep the decoded bytes in
    // front.
    command.SetQuantity(preambleLength + line.GetLength());
    std::memcpy(command.GetArray() + preambleLength, line.GetText(), static_cast<std::size_t>(line.GetLength()));
    // The command starts the socket's bytes: nothing else waits yet.
    ClearOutput();
    const bool sent = QueueControl(command.GetArray(), command.GetQuantity());
    // The output buffer holds its own copy by now, and this one may contain the key text.
    std::memset(command.GetArray(), 0, static_cast<std::size_t>(command.GetQuantity()));
    return sent;
}

// Queues the request and sends nothing itself, so it can be called before the session is open or
// while it reconnects; Update sends the frame once the state allows it. False means that the
// request was not queued.
bool MuxTcpConnection::Send(const ByteArray& bytes)
{
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Send: adding request to send queue, %i bytes",
                      bytes.GetQuantity());
    Packet packet;
    // The number chooses the IV, and it is fixed when the frame is made. A frame sent again after
    // a reconnect therefore keeps its bytes.
    packet.number = nextPacketNumber;
    bool fits = false;
    if (encrypted)
    {
        ByteArray cipher;
        // The size limit applies to the cipher text, which padding can make longer than the
        // request.
        fits = MuxFrame::EncryptPayload(sessionKey, static_cast<std::uint32_t>(packet.number), bytes, cipher) == 0 &&
               MuxFrame::MakeData(packet.frame, cipher);
    }
    else
    {
        fits = MuxFrame::MakeData(packet.frame, bytes);
    }
    if (!fits)
    {
        Log::CategoryError(NetworkLogCategory,
                           "MuxTcpConnection::Send: Error, request of %i bytes does not fit a packet",
                           bytes.GetQuantity());
        return false;
    }
    // Advanced after the packet is known to fit: a number used up by a refused request would shift
    // the IVs of the later packets against the server's count.
    ++nextPacketNumber;
    sendQueue.push_back(std::move(packet));
    return true;
}

// Returns the bytes taken, 0 when the socket has no room, or -1 once the error has been reported
// and the session marked bad.
int MuxTcpConnection::SocketSend(const std::uint8_t* bytes, int length)
{
    int sent = -1;
    // Cleared so that a would-block left from an earlier call is not taken for this one's result.
    SetSocketError(0);
    if (socket == InvalidSocket)
        SetSocketError(SocketError::NotASocket);
    else
        sent = SendSocket(socket, reinterpret_cast<const char*>(bytes), length);
    if (sent >= 0)
        return sent;
    // A socket without room takes nothing now and the rest later.
    if (GetSocketError() == SocketError::WouldBlock)
        return 0;
    Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SocketSend: Error, send failed");
    ReportNetworkError(true);
    return -1;
}

bool MuxTcpConnection::QueueControl(const std::uint8_t* bytes, int length)
{
    // Lands behind control bytes still waiting and ahead of data frames not yet begun. While the
    // connection is being made the bytes just wait, and that counts as success.
    controlOut.insert(controlOut.end(), bytes, bytes + length);
    return FlushOutput();
}

void MuxTcpConnection::ClearOutput()
{
    // Overwritten before it is released, since an unsent open command may hold the key text.
    if (!controlOut.empty())
        std::memset(controlOut.data(), 0, controlOut.size());
    controlOut.clear();
    controlOffset = 0;
    // A frame cut off midway is still at the front of sendQueue, so it goes out whole on the next
    // socket: with 40 of 100 bytes sent, it starts again at byte 0.
    frameOffset = 0;
}

// Sends in a fixed order until the socket is full: the frame already begun, then control bytes,
// then queued frames. True means that nothing failed, not that everything has gone out.
bool MuxTcpConnection::FlushOutput()
{
    // Nothing goes out before the connection is made.
    if (connecting)
        return true;
    for (;;)
    {
        bool failed = false;
        // A frame begun is finished before anything else goes out.
        if (frameOffset > 0)
        {
            // True means the frame went out whole and the loop looks for more. False without
            // failed means the socket is full for now.
            if (MuxCmdSendRaw(failed))
                continue;
            return !failed;
        }
        if (controlOffset < controlOut.size())
        {
            const int sent = SocketSend(controlOut.data() + controlOffset,
                                        static_cast<int>(controlOut.size() - controlOffset));
            if (sent < 0)
                return false;
            controlOffset += static_cast<std::size_t>(sent);
            // If 20 of 33 bytes went, the offset is 20 and the next flush sends the remaining 13.
            if (controlOffset < controlOut.size())
                return true;
            std::memset(controlOut.data(), 0, controlOut.size());
            controlOut.clear();
            controlOffset = 0;
            continue;
        }
        // New data frames wait for the server's confirmation after an open or a reconnect, and
        // they are held back once Close has been asked for.
        if (state == StateOpen && !sendQueue.empty())
        {
            if (MuxCmdSendRaw(failed))
                continue;
            return !failed;
        }
        return true;
    }
}

bool MuxTcpConnection::MuxCmdSendRaw(bool& failed)
{
    failed = false;
    // A frame already begun goes on in other states as well, for instance while closing; stopping
    // midway would make the server read the next bytes as the rest of it.
    if (sendQueue.empty() || (frameOffset == 0 && state != StateOpen))
        return false;
    Packet& packet = sendQueue.front();
    const int length = packet.frame.GetQuantity();
    if (frameOffset == 0)
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxCmdSendRaw : sending %i bytes", length);
    const int sent = SocketSend(packet.frame.GetArray() + frameOffset, length - frameOffset);
    if (sent < 0)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::SendNextRequest: send failed");
        failed = true;
        return false;
    }
    frameOffset += sent;
    if (frameOffset < length)
        return false; // the rest when the socket has room again
    frameOffset = 0;
    // The first frame to wait for an acknowledgement starts the clock that WatchForSilence reads;
    // frames that join it later do not restart it.
    if (sentList.empty())
        waitingSince = updateTime;
    // Kept until the server acknowledges it. sentCounter counts frames handed to the socket whole,
    // the number a reconnect compares with the server's.
    sentList.push_back(std::move(packet));
    sendQueue.pop_front();
    ++sentCounter;
    return true;
}

// Takes at most one frame. False means no whole frame yet, no budget left or an error; an error
// has already changed the state, which the loop in Update checks.
bool MuxTcpConnection::SocketReceive(ByteArray& frame)
{
    if (socket == InvalidSocket)
        return false;
    // A frame already buffered whole is taken without reading: one read per
    // frame still missing, within the update's budget.
    MuxFrameReader::Result result = reader.Next(frame);
    if (result == MuxFrameReader::Incomplete)
    {
        // Checked before the read, so the last read of an update may overrun the budget by up to
        // one chunk.
        if (receiveBudget <= 0)
            return false;
        receiveChunk.resize(ReceiveChunk);
        SetSocketError(0);
        const int received = ReceiveSocket(socket, reinterpret_cast<char*>(receiveChunk.data()), ReceiveChunk);
        if (received < 1)
        {
            // A close by the peer reads 0 whatever error came before.
            if (received == 0 || GetSocketError() != SocketError::WouldBlock)
            {
                if (received == 0)
                {
                    Log::CategoryInfo(NetworkLogCategory,
                                      "MuxTcpConnection::SocketReceive: socket closed by remote side");
                    SetSocketError(SocketError::ConnectionReset);
                }
                ReportNetworkError(true);
            }
            return false;
        }
        receiveBudget -= received;
        // Any bytes count as a sign of life, even part of a frame.
        heardSince = updateTime;
        reader.Append(receiveChunk.data(), received);
        result = reader.Next(frame);
    }

    switch (result)
    {
    case MuxFrameReader::Complete:
        return true;
    case MuxFrameReader::UnknownType:
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxReply: unknown reply from mux (%d)",
                           reader.GetUnknownType());
        // Without a known type the start of the next frame cannot be found, so the stream is given
        // up and the session reconnects.
        ProtocolError("unknown frame type", reader.GetUnknownType());
        return false;
    default:
        // The part stays in the reader. A frame longer than one read brings is finished over
        // several updates.
        return false;
    }
}

void MuxTcpConnection::MuxReply(const ByteArray& frame)
{
    if (frame.GetQuantity() == 0)
        return;
    // The reader hands out complete frames, so the fields at offsets 1 and 5 are present for the
    // types that have them.
    const std::uint8_t* bytes = frame.GetArray();
    switch (bytes[0])
    {
    case MuxFrame::Data:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: data");
        MuxReplyData(frame);
        break;
    case MuxFrame::Ack:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: ack");
        // A count above 2147483647 turns negative in the cast and is refused by the range check.
        MuxReplyAck(static_cast<int>(MuxFrame::ReadU32(bytes + 1)));
        break;
    case MuxFrame::ConfirmOpen:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: confirm open");
        connectionId = static_cast<int>(MuxFrame::ReadU32(bytes + 1));
        confirmWord = static_cast<int>(MuxFrame::ReadU32(bytes + 5));
        // Acknowledgements by timer start here; before the confirmation the timer does not run.
        ackTimer = AckInterval;
        // From now on a failed connect leads to further tries instead of closing the transport for
        // the HTTP fallback.
        confirmedOpen = true;
        state = StateOpen;
        if (listener)
            listener->OnOpened();
        break;
    case MuxFrame::ConfirmReconnect:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: confirm reconnect");
        MuxReplyReconnect(static_cast<int>(MuxFrame::ReadU32(bytes + 1)));
        break;
    case MuxFrame::Close:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: confirm close");
        // Handled alike whether it answers Close or the server ends the session by itself. The
        // socket is closed before the listener hears of it, and the manager sees the closed state
        // after this update.
        MuxSocketClose();
        state = StateClosed;
        if (listener)
            listener->OnConnectionClosed();
        break;
    // Needs no answer; receiving it has already refreshed heardSince.
    case MuxFrame::Ping:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: ping");
        break;
    case MuxFrame::ConfirmUpstream:
        Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReply: confirm upstream");
        break;
    default:
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxReply: unknown reply from mux (%d)", bytes[0]);
        ProtocolError("unknown frame type", bytes[0]);
        break;
    }
}

void MuxTcpConnection::MuxReplyData(const ByteArray& frame)
{
    // The reader took this same length to cut the frame, so the payload is there in full.
    const int length = MuxFrame::ReadU16(frame.GetArray() + 1);
    ByteArray payload;
    payload.SetQuantity(length);
    if (length > 0)
        std::memcpy(payload.GetArray(), frame.GetArray() + 3, static_cast<std::size_t>(length));

    // The number before counting is the one that the IV is made from.
    const int number = receivedCounter;
    // Counted whatever its content, so that the counters and the IVs of
    // both sides stay in step.
    ++receivedCounter;
    ++receivedSinceAck;
    if (encrypted)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(sessionKey, static_cast<std::uint32_t>(number), payload, plain) != 0)
        {
            // A packet that does not decrypt is not a session error. It has been counted, so later
            // acknowledgements cover it.
            ++droppedPackets;
            Log::CategoryError(NetworkLogCategory,
                               "MuxTcpConnection::MuxReply: Error, data packet %i could not be decrypted, dropped",
                               number);
            return;
        }
        payload = plain;
    }
    // The text is converted just for the log, so the work is skipped when the category does not
    // take the line.
    if (NetworkLogCategory.Accepts(2))
    {
        std::u16string text;
        Utf8ToWide(text, std::string_view(reinterpret_cast<const char*>(payload.GetArray()),
                                          static_cast<std::size_t>(payload.GetQuantity())));
        Log::CategoryInfoW(NetworkLogCategory, u"data: %s", text.c_str());
    }
    if (listener)
        listener->OnServerData(payload);
}

void MuxTcpConnection::MuxReplyAck(int count)
{
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::MuxReplyAck: ccpNr to %i", count);
    // The count is a running total, not a number of new packets. With 10 acknowledged and 4 frames
    // in sentList, 12 removes the two oldest, 10 again changes nothing, and 15 is refused because
    // 15 - 10 is more than 4.
    if (count < acknowledgedCount || count - acknowledgedCount > static_cast<int>(sentList.size()))
    {
        ProtocolError("acknowledgement out of range", count);
        return;
    }
    for (int i = acknowledgedCount; i < count; ++i)
        sentList.pop_front();
    acknowledgedCount = count;
}

void MuxTcpConnection::MuxReplyReconnect(int count)
{
    // Counted in 64 bits: the count is the peer's and may be any 32-bit value.
    const std::int64_t missing = static_cast<std::int64_t>(sentCounter) - count;
    if (count < 0 || missing < 0 || missing > static_cast<std::int64_t>(sentList.size()))
    {
        ProtocolError("reconnect count out of range", count);
        return;
    }
    // The newest frames the server missed go back in front of the queue,
    // in their order, byte for byte as first sent.
    for (int i = 0; i < missing; ++i)
    {
        // Taken from the back and pushed to the front, so the oldest missing frame ends up first.
        // A frame that was cut off midway is still in sendQueue and follows them.
        sendQueue.push_front(std::move(sentList.back()));
        sentList.pop_back();
    }
    // The resent frames are counted again as they go out.
    sentCounter = count;
    // A reconnect that healed starts the count of tries afresh: only tries
    // that fail in a row give the session up.
    retryCount = 0;
    // Lets FlushOutput send data frames again. The listener gets no OnOpened for a reconnect.
    state = StateOpen;
}

void MuxTcpConnection::SendAck()
{
    Log::CategoryInfo(NetworkLogCategory, "Sending mux ACK, for packet %i", receivedCounter);
    ByteArray frame;
    // Sends the total received so far, so one acknowledgement covers the packets before it as
    // well.
    MuxFrame::MakeCount(frame, MuxFrame::Ack, static_cast<std::uint32_t>(receivedCounter));
    QueueControl(frame.GetArray(), frame.GetQuantity());
}

void MuxTcpConnection::OpeningTimedOut()
{
    SetSocketError(SocketError::TimedOut);
    // Whether the server ever confirmed this session decides between giving the transport up and
    // trying again.
    if (!confirmedOpen)
    {
        // As a refused connection: the transport closed, so that the
        // manager tries HTTP.
        Log::CategoryError(NetworkLogCategory,
                           "MuxTcpConnection::Update: Error, no answer to the open command within %i s, closing",
                           static_cast<int>(SilentServerSeconds));
        MuxSocketClose();
        return;
    }
    // A failed reconnect, tried again while tries are left.
    Log::CategoryError(NetworkLogCategory,
                       "MuxTcpConnection::Update: Error, no answer to the reconnect command within %i s",
                       static_cast<int>(SilentServerSeconds));
    ReportNetworkError(true);
}

void MuxTcpConnection::WatchForSilence(double time)
{
    // Silence matters while frames wait for an acknowledgement; an idle session may stay quiet for
    // any length of time.
    if (sentList.empty())
        return;
    if (waitingSince < 0.0)
        waitingSince = time;
    // The later of the two: with a frame waiting since 100.0 and bytes heard at 104.0, the silence
    // counts from 104.0.
    const double since = waitingSince > heardSince ? waitingSince : heardSince;
    if (time - since <= SilentServerSeconds)
        return;
    // The server (or the way to it) has gone silent: the session reconnects,
    // and once its tries are used up its listener learns it.
    Log::CategoryError(NetworkLogCategory,
                       "MuxTcpConnection::Update: Error, no answer from the server within %i s to %i packets",
                       static_cast<int>(SilentServerSeconds), static_cast<int>(sentList.size()));
    // Frames still waiting after the reconnect get a fresh clock at the first check then.
    waitingSince = -1.0;
    SetSocketError(SocketError::TimedOut);
    ReportNetworkError(true);
}

void MuxTcpConnection::Update(double time)
{
    // A closed transport does no more work, so no reconnect can follow a close or Destroy.
    if (state == StateClosed)
        return;
    if (!updated)
    {
        // Makes the first elapsed time 0, whatever the caller's clock starts at.
        previousUpdate = time;
        updated = true;
    }
    const double elapsed = time - previousUpdate;
    // SocketReceive and MuxCmdSendRaw take their time stamps from here.
    updateTime = time;

    // After the last try the timer is no longer positive, so a bad session rests here until Retry
    // sets it again.
    if (state == StateBadConnection && retryTimer > 0.0)
    {
        retryTimer -= elapsed;
        if (retryTimer <= 0.0 && retryCount < MaxRetries)
        {
            retryTimer = RetryDelay;
            ++retryCount;
            RetryInternal();
        }
        else if (retryTimer <= 0.0 && !gaveUp)
        {
            // The last try failed as well: the session waits for Retry, and
            // whoever waits on it learns that it will not heal by itself.
            gaveUp = true;
            Log::CategoryError(NetworkLogCategory,
                               "MuxTcpConnection::Update: Error, no reconnect after %i tries, giving up",
                               retryCount);
            if (listener)
                listener->OnBadConnection();
        }
    }

    // A connection still being made is waited for.
    if (ConnectUnderWay(time))
    {
        // The clock for the server's answer starts with the connect, so time spent connecting
        // counts towards that limit.
        if (openingSince < 0.0)
            openingSince = time;
        previousUpdate = time;
        return;
    }

    // A bad session reads and writes nothing until it reconnects.
    if (state != StateBadConnection)
    {
        ByteArray frame;
        // Limits by bytes and by frames keep a busy stream from holding up the caller's frame;
        // what is left is read in the next update.
        receiveBudget = ReceiveBudget;
        // The state is tested before the read, because the reply just handled may have closed the
        // session or marked it bad.
        for (int frames = 0; frames < FramesPerUpdate && state != StateClosed && state != StateBadConnection &&
                             SocketReceive(frame);
             ++frames)
            MuxReply(frame);
    }

    // Tested after reading, so an answer that arrived in this update still counts.
    if (state == StateOpening && openingSince >= 0.0 && time - openingSince > SilentServerSeconds)
        OpeningTimedOut();
    if (state == StateOpen)
        WatchForSilence(time);

    if (state != StateClosed && state != StateBadConnection)
    {
        if (ackTimer > 0.0)
        {
            ackTimer -= elapsed;
            if (ackTimer <= 0.0)
            {
                if (receivedSinceAck > 0)
                {
                    // Reset before sending: if the send fails, the reconnect command carries the
                    // received count anyway.
                    receivedSinceAck = 0;
                    SendAck();
                }
                ackTimer = AckInterval;
            }
        }
        // A busy session acknowledges by count without waiting for the timer, which restarts so
        // that a timed acknowledgement does not follow close behind.
        if (receivedSinceAck >= AckEvery && state != StateBadConnection)
        {
            receivedSinceAck = 0;
            ackTimer = AckInterval;
            SendAck();
        }
    }

    // Comes last, so requests that the listener queued during this update's callbacks go out in
    // the same update.
    if (state != StateClosed && state != StateBadConnection)
        FlushOutput();
    // Outside the opening state the clock is unset, so a later reconnect gets its full time.
    if (state != StateOpening)
        openingSince = -1.0;
    else if (openingSince < 0.0)
        openingSince = time;
    previousUpdate = time;
}

// Just asks for the close: the socket stays open until the server's close frame reaches MuxReply.
void MuxTcpConnection::Close()
{
    if (state != StateOpen)
    {
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::Close: Connection not in OPEN state");
        return;
    }
    // Set before the command is queued, because a failed send marks the session bad and that must
    // not be overwritten.
    state = StateClosing;
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Close: sending close request to mux");
    Log::CategoryInfo(NetworkLogCategory, "Sending mux close command");
    ByteArray frame;
    MuxFrame::MakeSingle(frame, MuxFrame::Close);
    QueueControl(frame.GetArray(), frame.GetQuantity());
}

void MuxTcpConnection::Retry()
{
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Retry: Retrying...");
    // Merely arms the timer. Update makes the try, provided the session is bad, and starts with a
    // full set of tries.
    retryTimer = RetryAfterCall;
    retryCount = 0;
    gaveUp = false;
}

void MuxTcpConnection::RetryInternal()
{
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::RetryInternal: Retrying...");
    // The retry count survives the close: Retry and a confirmed reconnect
    // clear it.
    if (socket != InvalidSocket || socketsStarted)
        MuxSocketClose();
    // The connection is made while the frames go on.
    SocketOpen();
    // Has to stand between the two calls. A SocketOpen that fails sets the state to closed, which
    // would end the tries; SendCommand then finds no socket, and its error marks the session bad
    // and arms the timer for the next one.
    state = StateOpening;
    // Part of a frame from the old socket must not be joined to bytes from the new one.
    reader.Clear();
    // Names the session and the number of data packets received here, the counterpart of the count
    // that the server's reconnect confirmation brings.
    const String line = String("reconnect&") + Decimal(connectionId) + "&" + Decimal(receivedCounter) + " HTTP/1.1";
    Log::CategoryInfo(NetworkLogCategory, "Sending mux reconnect command: %s", line.GetText());
    SendCommand(line);
}

// Can be called again without harm, since each release is guarded. Queues, counters and the
// session key are left alone, which is what lets RetryInternal go on with the same session. It
// ends in the closed state, so a caller that wants another one sets it afterwards.
void MuxTcpConnection::MuxSocketClose()
{
    connecting = false;
    lookup.reset();
    ClearOutput();
    if (socket != InvalidSocket && CloseSocket(socket) != 0)
        Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxSocketClose: error on closing socket");
    socket = InvalidSocket;
    if (socketsStarted)
    {
        socketsStarted = false;
        if (CleanupSockets() != 0)
            Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxSocketClose: error on cleaning up");
    }
    state = StateClosed;
}

void MuxTcpConnection::Destroy()
{
    Log::CategoryInfo(NetworkLogCategory, "MuxTcpConnection::Destroy: Warning, destroying connection");
    // Ends the connection without a close frame to the server and without a call to the listener.
    MuxSocketClose();
    state = StateClosed;
}

void MuxTcpConnection::ProtocolError(const char* what, int value)
{
    Log::CategoryError(NetworkLogCategory, "MuxTcpConnection::MuxReply: Error, %s (%d)", what, value);
    // What is buffered can no longer be matched to frame boundaries.
    reader.Clear();
    // No socket call failed, so an error left from earlier must not show up in the report.
    SetSocketError(0);
    ReportNetworkError(true);
}

void MuxTcpConnection::ReportNetworkError(bool retry)
{
    Log::CategoryError(NetworkLogCategory, "-----Network Error, details follow-----");
    const int error = GetSocketError();
    if (const char* text = SocketErrorText(error))
        Log::CategoryError(NetworkLogCategory, "%s", text);
    else
        Log::CategoryError(NetworkLogCategory, "Unhandled error %i", error);
    // Logged before the change below, so the line shows the state in which the error came.
    Log::CategoryError(NetworkLogCategory, "State: %s", GetStateName(state));
    if (retry)
    {
        // The socket is not closed here; RetryInternal does that when the timer has run out. The
        // listener hears nothing until the tries are used up.
        retryTimer = RetryDelay;
        state = StateBadConnection;
        Log::CategoryError(NetworkLogCategory, "Retrying...");
    }
    Log::CategoryError(NetworkLogCategory, "------------------------------------------");
}

} // namespace Fm3
