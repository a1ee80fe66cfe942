// Fuzzes the decoder of the game server's batch replies, and the encoder
// with the command names the reply brings. The first byte gives the number
// of commands (0 to 15); they are named after the first column of the
// reply's lines, so that most inputs get past the name check. With
// FM_FUZZ_SEEDS set to a directory, a few well-formed and broken replies
// are written there first as the seed corpus.

#include "engine/foundation/core/TextUtils.h"
#include "engine/network/server/BatchFormat.h"
#include "engine/network/server/NetworkRequest.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* seeds = std::getenv("FM_FUZZ_SEEDS");
    if (!seeds || !*seeds)
        return 0;
    ::mkdir(seeds, 0755);
    const std::vector<std::string> samples = {
        std::string("\x02") + "authorize;0\ngetranking;0;1,Anna,2,83.5,4;x\\59y\n",
        std::string("\x02") + "authorize;0\ngetranking;7;Wrong\\61args;more\n",
        std::string("\x03") + "authorize;2;77\n",
        std::string("\x01") + "authorize;0\r\n",
        std::string("\x02") + "authorize;0\ngetranking;0;\xc3\xa9\\92\n\n",
    };
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const std::string path = std::string(seeds) + "/reply" + std::to_string(i);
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
    if (size == 0 || size > (1u << 20))
        return 0;
    const int commandCount = data[0] % 16;
    const std::string replyBytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::u16string reply;
    Utf8ToWide(reply, replyBytes);

    NetworkRequest request;
    std::size_t lineStart = 0;
    for (int i = 0; i < commandCount; ++i)
    {
        std::string name = "x";
        if (lineStart <= reply.size())
        {
            const std::size_t lineEnd = reply.find(u'\n', lineStart);
            const std::u16string line = reply.substr(
                lineStart, lineEnd == std::u16string::npos ? std::u16string::npos : lineEnd - lineStart);
            WideToAscii(name, line.substr(0, line.find(u';')));
            lineStart = lineEnd == std::u16string::npos ? reply.size() + 1 : lineEnd + 1;
        }
        request.NewCommand(String(static_cast<int>(name.size()), name.data()));
        request.AddParameter("value", reply.substr(0, 64));
    }

    DecodeBatchReply(&request, reply);
    const int status = request.GetStatus();
    if (status != 0 && status != 2 && status != 3)
        Fail("status outside 0, 2, 3");
    if (status == 2)
    {
        if (request.GetFailedIndex() < 0 || request.GetFailedIndex() >= commandCount)
            Fail("failed index outside the commands");
        if (request.GetErrorCode() == 0)
            Fail("command error without a code");
        // Columns are stored before the code is judged: the message is there.
        if (request.GetErrorCommand().GetColumnQuantity() < 1)
            Fail("command error without its message");
    }

    // Whatever the names, the body is one line per command (at least one)
    // and the 32 digest digits.
    String body;
    EncodeBatch(&request, body);
    const std::string text(body.GetText(), static_cast<std::size_t>(body.GetLength()));
    std::size_t lineFeeds = 0;
    for (char c : text)
        lineFeeds += c == '\n' ? 1 : 0;
    if (lineFeeds != static_cast<std::size_t>(commandCount > 0 ? commandCount : 1))
        Fail("a raw line feed inside a command line");
    if (text.size() < 33 || text[text.size() - 33] != '\n' ||
        text.find_first_not_of("0123456789abcdef", text.size() - 32) != std::string::npos)
        Fail("body does not end in the digest line");
    return 0;
}
