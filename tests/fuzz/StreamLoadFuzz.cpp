// Fuzzes Stream::Load and the link pass with the test classes of the stream
// tests. A failed load must leave no object; whatever a successful load made
// is torn down after each input. With FM_FUZZ_SEEDS set to a directory, the
// sample streams are written there first as the seed corpus.

#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/stream/Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Fm3;
using namespace StreamTesting;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallFactories();
    const char* seeds = std::getenv("FM_FUZZ_SEEDS");
    if (seeds && *seeds)
    {
        ::mkdir(seeds, 0755);
        const std::vector<std::string> samples = SampleStreams();
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            const std::string path = std::string(seeds) + "/sample" + std::to_string(i) + ".fmof";
            if (std::FILE* file = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(samples[i].data(), 1, samples[i].size(), file);
                std::fclose(file);
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact-size copy, so that a read past the end is caught.
    std::vector<char> exact(data, data + size);
    bool loaded = false;
    {
        Stream stream;
        loaded = stream.Load(exact.data(), static_cast<int>(exact.size()));
        if (loaded)
            stream.Link();
    }
    if (!loaded && !Tracked().empty())
    {
        std::fprintf(stderr, "failed load left %zu objects\n", Tracked().size());
        std::abort();
    }
    // Links decoded from the input may form cycles or leave objects unheld.
    DestroyAllTracked();
    return 0;
}
