/*
 * Plays the server's side of a framed connection step by step, on the caller's thread and with one
 * client at a time. Accept replaces the current connection, ReadCommand takes the opening text,
 * and the frame methods then exchange data. All of them share the session, whose reader holds
 * bytes received beyond the current frame. ReadExactly goes past that reader straight to the
 * socket, so ReadCommand belongs before the first ReadFrame. Drop ends only the connection and
 * leaves the listener open for the next Accept; Stop ends both.
 */
#include "tools/servers/LoopbackMuxServer.h"

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

using StepClock = std::chrono::steady_clock;

// Never below 0, because poll takes a negative timeout as waiting forever. At 0 it still looks
// once, so bytes already there are read even after the deadline.
int MillisecondsLeft(StepClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - StepClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LoopbackMuxServer::LoopbackMuxServer(std::string preamble) : MuxServerEndpoint(std::move(preamble))
{
}

LoopbackMuxServer::~LoopbackMuxServer()
{
    Stop();
}

void LoopbackMuxServer::Stop()
{
    Drop();
    listener.Close();
}

bool LoopbackMuxServer::Accept(int timeoutMilliseconds)
{
    // The old connection goes first, so it is closed even when no new one comes in time.
    Drop();
    if (!listener.IsOpen())
        return false;
    pollfd entry{listener.Get(), POLLIN, 0};
    if (::poll(&entry, 1, timeoutMilliseconds) != 1)
        return false;
    session.connection = ::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    session.reader.Clear();
    // The counters start anew with each connection, while the key in the session is left as it
    // was.
    session.dataSent = 0;
    session.dataRead = 0;
    return session.connection >= 0;
}

void LoopbackMuxServer::Drop()
{
    if (session.connection >= 0)
        ::close(session.connection);
    session.connection = -1;
    session.reader.Clear();
}

bool LoopbackMuxServer::HasBytes(int timeoutMilliseconds)
{
    // Bytes the reader already took are invisible to poll: when two frames came in one piece, the
    // second waits here and not in the socket.
    if (session.reader.GetBuffered() > 0)
        return true;
    if (session.connection < 0)
        return false;
    pollfd entry{session.connection, POLLIN, 0};
    // Also true when the client has closed, since the end of the stream makes the socket readable.
    return ::poll(&entry, 1, timeoutMilliseconds) == 1;
}

bool LoopbackMuxServer::ReadExactly(std::uint8_t* out, int count, int timeoutMilliseconds)
{
    // One deadline covers all pieces. On failure the bytes read so far are in out and gone from
    // the stream.
    const StepClock::time_point deadline = StepClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int have = 0;
    while (have < count)
    {
        if (session.connection < 0)
            return false;
        pollfd entry{session.connection, POLLIN, 0};
        if (::poll(&entry, 1, MillisecondsLeft(deadline)) != 1)
            return false;
        const ssize_t got = ::recv(session.connection, out + have, static_cast<std::size_t>(count - have), 0);
        if (got <= 0)
            return false;
        have += static_cast<int>(got);
    }
    return true;
}

bool LoopbackMuxServer::ReadCommand(std::string& preamble, std::string& line, int timeoutMilliseconds)
{
    preamble.clear();
    line.clear();
    const StepClock::time_point deadline = StepClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::uint8_t start[9];
    if (!ReadExactly(start, 9, timeoutMilliseconds))
        return false;
    static const char digits[] = "0123456789abcdef";
    for (std::uint8_t b : start)
    {
        // Each byte gives two digits, 0x4f becoming "4f", so the nine bytes make a preamble of 18
        // characters.
        preamble += digits[b >> 4];
        preamble += digits[b & 15];
    }
    const std::string end = " HTTP/1.1";
    while (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0)
    {
        std::uint8_t c;
        // Read byte by byte so that nothing behind the command is taken from the socket; those
        // bytes must remain for ReadFrame. A line that grows past 4096 without its ending is given
        // up.
        if (!ReadExactly(&c, 1, MillisecondsLeft(deadline)) || line.size() > 4096)
            return false;
        line += static_cast<char>(c);
    }
    // A reconnect line ends right at the version; reading on would wait for, or swallow, bytes
    // that are not part of it.
    if (line.rfind("reconnect&", 0) == 0)
        return true;
    std::uint8_t tail[4];
    if (!ReadExactly(tail, 4, MillisecondsLeft(deadline)))
        return false;
    // The line handed back thus ends with these four bytes and not with the version text.
    line.append(reinterpret_cast<const char*>(tail), 4);
    return true;
}

bool LoopbackMuxServer::TakeSessionKey(const std::string& line, std::vector<std::uint8_t>* block)
{
    // A failed read also clears the mark left by an earlier key.
    session.hasKey = keys.ReadSessionKey(line, session.key, block);
    return session.hasKey;
}

bool LoopbackMuxServer::SendRaw(const std::string& bytes)
{
    if (session.connection < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // The socket is a blocking one and may take only part of the bytes, so the loop goes on
        // from where the last send ended.
        const ssize_t sent = ::send(session.connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool LoopbackMuxServer::SendFrame(const ByteArray& frame)
{
    // Built with an explicit length, since a frame may contain zero bytes.
    return SendRaw(std::string(reinterpret_cast<const char*>(frame.GetArray()),
                               static_cast<std::size_t>(frame.GetQuantity())));
}

bool LoopbackMuxServer::SendConfirmOpen(std::uint32_t connectionId, std::uint32_t second)
{
    ByteArray frame;
    MuxFrame::MakeConfirmOpen(frame, connectionId, second);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendAck(std::uint32_t count)
{
    ByteArray frame;
    MuxFrame::MakeCount(frame, MuxFrame::Ack, count);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendConfirmReconnect(std::uint32_t count)
{
    ByteArray frame;
    MuxFrame::MakeCount(frame, MuxFrame::ConfirmReconnect, count);
    // Accept set this to 0; it now continues from the count told to the client, so this call
    // belongs after Accept.
    session.dataRead = static_cast<int>(count);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendSingle(int type)
{
    ByteArray frame;
    MuxFrame::MakeSingle(frame, type);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendData(const std::string& payload)
{
    const std::string frame = MakeData(payload);
    // SendRaw would report success for an empty string, so a frame that could not be made is
    // caught here.
    return !frame.empty() && SendRaw(frame);
}

bool LoopbackMuxServer::ReadFrame(ByteArray& frame, int timeoutMilliseconds)
{
    const StepClock::time_point deadline = StepClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        // The reader is asked before the socket because one recv can bring several frames; the
        // later ones are then returned without waiting.
        const MuxFrameReader::Result result = session.reader.Next(frame);
        if (result == MuxFrameReader::Complete)
            return true;
        // More bytes cannot mend an unknown type, so this gives up at once; an incomplete frame
        // goes on to read.
        if (result == MuxFrameReader::UnknownType || session.connection < 0)
            return false;
        pollfd entry{session.connection, POLLIN, 0};
        if (::poll(&entry, 1, MillisecondsLeft(deadline)) != 1)
            return false;
        std::uint8_t chunk[65536];
        const ssize_t got = ::recv(session.connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        session.reader.Append(chunk, static_cast<int>(got));
    }
}

bool LoopbackMuxServer::ReadData(std::string& payload, int timeoutMilliseconds, bool skipAcks)
{
    payload.clear();
    ByteArray frame;
    do
    {
        // Each frame gets the full timeout: with a limit of 1000, an ack after 900 ms and data 900
        // ms later still succeed.
        if (!ReadFrame(frame, timeoutMilliseconds))
            return false;
    } while (skipAcks && frame[0] == MuxFrame::Ack);
    return session.TakeData(frame, payload);
}

} // namespace Fm3
