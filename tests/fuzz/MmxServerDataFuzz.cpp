// Fuzzes what the multiplexer server sends the request layer: the answer to
// an outstanding batch, pushed messages and resets. The first byte gives the
// number of requests waiting (0 to 7); the rest is one server packet. The
// decoded pairs of any list must encode and decode to themselves. With
// FM_FUZZ_SEEDS set to a directory, a few answers and pushes are written
// there first as the seed corpus.

#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mmx/MmxClientRequest.h"
#include "engine/network/mmx/MmxNameValueList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Fm3;

namespace
{

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

GameConnection* connection = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    connection = new GameConnection();
    const char* seeds = std::getenv("FM_FUZZ_SEEDS");
    if (!seeds || !*seeds)
        return 0;
    ::mkdir(seeds, 0755);
    const std::vector<std::string> samples = {
        std::string("\x03") + "1errorcode=0&msg=a\\38b\nerrorcode=1\n",
        std::string("\x02") + "1errorcode=0&nick=J\xc3\xb6rg\nerrorcode=0",
        std::string("\x01") + "2command=update&credit=12&name=x\\61y",
        std::string("\x00", 1) + "2command=gameavailable&id=7",
        std::string("\x02") + "3",
        std::string("\x01") + "1=&=\\92\\10",
    };
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const std::string path = std::string(seeds) + "/data" + std::to_string(i);
        if (std::FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(samples[i].data(), 1, samples[i].size(), file);
            std::fclose(file);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    const int requestCount = data[0] % 8;
    ByteArray packet;
    packet.Assign(data + 1, static_cast<int>(size - 1));

    for (int i = 0; i < requestCount; ++i)
    {
        auto* request = new MmxClientRequest(nullptr);
        request->GetRequestList().AddString("command", "fuzz");
        connection->AddRequest(request);
    }
    connection->SendBatch();
    connection->OnServerData(packet);

    const bool answer = packet.GetQuantity() > 1 && packet[0] == '1';
    const bool reset = packet.GetQuantity() > 0 && packet[0] == '3';
    if (answer && connection->GetCurrentBatch())
        Fail("an answer left its batch current");
    if (reset && requestCount > 0 && !connection->GetKeptBatch())
        Fail("a reset lost the outstanding batch");
    // The retry makes a kept batch current again; then it is dropped.
    connection->Resend();
    if (connection->GetKeptBatch())
        Fail("the retry kept the batch aside");
    connection->ClearBatch();

    // Pairs decoded from any bytes survive their own wire form.
    MmxNameValueList list;
    list.Decode(packet);
    ByteArray wire;
    list.Encode(wire);
    MmxNameValueList again;
    if (!again.Decode(wire) && list.GetQuantity() > 0)
        Fail("encoded pairs do not decode");
    if (list.GetQuantity() > 0 && again.GetQuantity() != list.GetQuantity())
        Fail("pair count changed");
    for (int i = 0; i < list.GetQuantity() && i < again.GetQuantity(); ++i)
    {
        if (!(list.GetName(i) == again.GetName(i)) || list.GetValueAt(i) != again.GetValueAt(i))
            Fail("a pair changed");
    }
    return 0;
}
