/*
 * Keeps one unproven reconnect and reads its frames until one decides. Wait takes the socket over
 * and stores the bytes already read; Examine has to be called for those, as Read looks at them
 * only after new bytes arrive. On a verdict the socket stays held until Release hands it on or
 * Drop closes it.
 */
#include "tools/servers/MuxKeyProof.h"

#include "engine/network/mux/MuxFrame.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

// The frame must not be empty, as its first byte is its kind.
MuxKeyProof::Verdict MuxKeyProof::Judge(const MuxServerSession& session, const ByteArray& frame)
{
    if (frame[0] == MuxFrame::Close)
        return Failed;
    if (frame[0] != MuxFrame::Data)
        return Waiting;
    return session.IsOwnData(frame) ? Proven : Failed;
}

void MuxKeyProof::Wait(int newSocket, std::uint32_t newPeer, int newReceived, const std::string& rest)
{
    Drop();
    socket = newSocket;
    peer = newPeer;
    received = newReceived;
    if (!rest.empty())
        reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()), static_cast<int>(rest.size()));
}

MuxKeyProof::Verdict MuxKeyProof::Read(const MuxServerSession& session, ByteArray& frame)
{
    std::uint8_t chunk[65536];
    // Does not block; what exceeds the chunk stays in the socket for the next call.
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Waiting;
    if (got <= 0)
        return Gone;
    reader.Append(chunk, static_cast<int>(got));
    return Examine(session, frame);
}

MuxKeyProof::Verdict MuxKeyProof::Examine(const MuxServerSession& session, ByteArray& frame)
{
    for (;;)
    {
        const MuxFrameReader::Result result = reader.Next(frame);
        if (result == MuxFrameReader::Incomplete)
            return Waiting;
        if (result != MuxFrameReader::Complete)
            return Failed;
        // Its acknowledgements wait for its key.
        const Verdict verdict = Judge(session, frame);
        if (verdict != Waiting)
            return verdict;
    }
}

int MuxKeyProof::Release(MuxFrameReader& taken)
{
    const int released = socket;
    // Bytes after the deciding frame go along, so the new owner loses nothing of the stream. With
    // socket at -1, a later Drop cannot close what was handed over.
    taken = std::move(reader);
    reader.Clear();
    socket = -1;
    return released;
}

void MuxKeyProof::Drop()
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    reader.Clear();
}

} // namespace Fm3
