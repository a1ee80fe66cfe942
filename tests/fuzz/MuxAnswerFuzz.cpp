// Fuzzes the reading of the multiplexer server's answers to the HTTP
// transport: the keyword, the length-prefixed packets of a data answer, and
// their delivery (decrypted in an encrypted session, when the first byte of
// the input is odd). The rest of the input is the answer's body. Whatever it
// holds, the packets found must lie inside the body, be counted once each and
// be delivered at most once. With FM_FUZZ_SEEDS set to a directory, a few
// sample answers are written there first as the seed corpus.

#include "FuzzSeeds.h"
#include "engine/network/mux/MuxBiAnswer.h"
#include "engine/network/mux/MuxBiConnection.h"
#include "engine/network/mux/MuxConnectionListener.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Fm3;

namespace
{

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

class Sink : public MuxConnectionListener
{
public:
    void OnBadConnection() override {}
    void OnConnectionClosed() override { ++closed; }
    void OnServerData(const ByteArray& bytes) override
    {
        ++packets;
        bytesSeen += bytes.GetQuantity();
    }
    void OnOpened() override {}

    int packets = 0;
    long bytesSeen = 0;
    int closed = 0;
};

// A transport with a session key of its own, so that encrypted sessions
// run without an open.
class Probe : public MuxBiConnection
{
public:
    void Prepare(bool encrypt)
    {
        encrypted = encrypt;
        std::memset(sessionKey, 0x5a, sizeof sessionKey);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string samples[] = {
        std::string("\0data\3\0abc\0\0", 12), std::string("\0data", 5), std::string("\0data\0\0", 7),
        std::string("\1more\x08\0\1\2\3\4\5\6\7\x08", 15), std::string("\0open1234", 9), std::string("\0close", 6),
        std::string("\0wrongsorted", 12), std::string("\0ok", 3), std::string("\0data\2\0hi\7\0abc", 14),
    };
    int number = 0;
    for (const std::string& sample : samples)
        FuzzSeeds::Write("answer" + std::to_string(number++), sample);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    MuxBiAnswer answer;
    answer.Parse(body, length);
    int next = 4;
    long payloadBytes = 0;
    for (const MuxBiAnswer::Packet& packet : answer.GetPackets())
    {
        if (packet.offset != next + 2 || packet.length < 0 || packet.offset + packet.length > length)
            Fail("packet outside the body");
        next = packet.offset + packet.length;
        payloadBytes += packet.length;
    }
    if (answer.GetOverrunOffset() >= 0 && (answer.GetOverrunOffset() != next || next >= length))
        Fail("overrun not where the packets end");
    if (answer.GetKind() == MuxBiAnswer::Open && static_cast<int>(answer.GetConnectionId().size()) != length - 4)
        Fail("connection id is not the rest of the body");

    Sink sink;
    Probe probe;
    probe.SetListener(&sink);
    probe.Prepare((data[0] & 1) != 0);
    probe.HandleAnswer(body, length);
    const int counted = static_cast<int>(answer.GetPackets().size()) + (answer.IsEmptyPacket() ? 1 : 0);
    if (answer.GetKind() == MuxBiAnswer::Data && probe.GetReceivedCounter() != counted)
        Fail("packets not counted once each");
    if (sink.packets > static_cast<int>(answer.GetPackets().size()))
        Fail("more packets delivered than found");
    if ((data[0] & 1) == 0 && sink.bytesSeen != payloadBytes)
        Fail("plain payloads not delivered whole");
    return 0;
}
