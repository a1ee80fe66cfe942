/*
 * Queues packets under running numbers: the front one has the number base, which rises with each
 * packet dropped. A packet refused for its length takes no number.
 */
#include "tools/servers/MuxOutbox.h"

#include "tools/servers/MuxServerSession.h"

#include <cstdio>

namespace Fm3
{

bool MuxOutbox::Add(const std::string& packet)
{
    if (!MuxServerSession::Fits(packet))
    {
        std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                     packet.size());
        return true;
    }
    packets.push_back(packet);
    bytes += packet.size();
    // A client that does not acknowledge what it is sent holds no more of
    // the server's memory than this.
    return packets.size() <= MaxPackets && bytes <= MaxBytes;
}

void MuxOutbox::Acknowledge(int count, int sent)
{
    // Holding 5, 6 and 7 with count 7 and sent 6, just 5 goes: an unsent packet stays whatever the
    // client claims.
    while (base < count && base < sent && !packets.empty())
    {
        bytes -= packets.front().size();
        packets.pop_front();
        ++base;
    }
}

int MuxOutbox::ResumeAt(int received, int sent) const
{
    // With 5, 6 and 7 held, 5 to 8 are accepted; 8 means the client has them all.
    return received >= base && received <= base + static_cast<int>(packets.size()) ? received : sent;
}

bool MuxOutbox::Get(int number, std::string& packet) const
{
    if (number < base || number >= base + static_cast<int>(packets.size()))
        return false;
    packet = packets[static_cast<std::size_t>(number - base)];
    return true;
}

} // namespace Fm3
