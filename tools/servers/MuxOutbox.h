#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace Fm3
{

// The server packets of one multiplexer session that its client has not
// acknowledged, numbered in the session from the oldest kept: they go out
// again after a reconnect, from the count the client says it has, and what
// they may hold is bounded. Not thread-safe: the server keeps it under its
// lock.
class MuxOutbox
{
public:
    // What the client of one session may leave unacknowledged.
    static constexpr std::size_t MaxPackets = 256;
    static constexpr std::size_t MaxBytes = 1u << 20;

    // The packet joins the outbox (one too long for a frame is not sent,
    // and says so); false once the outbox holds more than the bound, and
    // the session is to end.
    bool Add(const std::string& packet);
    // The client has the packets numbered below count; of them, those the
    // server has sent (numbered below sent) are not kept any longer.
    void Acknowledge(int count, int sent);
    // The number of the packet to send next after a reconnect whose client
    // says it has received packets: its count when the outbox still holds
    // what comes after it, else sent.
    int ResumeAt(int received, int sent) const;
    // The packet numbered, when the outbox holds it.
    bool Get(int number, std::string& packet) const;

private:
    std::deque<std::string> packets;
    // The number of the first packet held, and the bytes of all.
    int base = 0;
    std::size_t bytes = 0;
};

} // namespace Fm3
