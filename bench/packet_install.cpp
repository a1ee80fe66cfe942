// ExtractPacketArchive of a generated 3 MiB install chunk (48 files of 64 KiB
// of text-like data, the size the release tool cuts chunks at) against
// bunzip2 of the same bzip2 stream into a file, in one run. The extraction
// checks the whole archive (directory, scrambling of the data files, SHA-256
// of each file against the packet's hash) and writes every file through a
// temporary name into an install folder; a second run hands the files to a
// writer that drops them, to show the part that is not the disk's. The
// counter "vs_bunzip2" is the time per pass divided by bunzip2's.
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketArchive.h"
#include "tools/packet/PacketArchiveWriter.h"
#include "tools/updater/packet/DiskArchiveWriter.h"
#include "tools/updater/version/UpdatePacket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const int Files = 48;
const std::size_t FileSize = 64u << 10;

struct Chunk
{
    std::string folder;  // holds "chunk.bz2" and the install folder "game"
    std::string archive; // descrambled: u32 raw length and the bzip2 stream
    Fm3::UpdatePacket packet;
    long long rawBytes = 0;

    Chunk()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/packet-install-benchXXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        mkdir((folder + "/game").c_str(), 0700);

        // Words from a small vocabulary: compresses about as game data does.
        std::mt19937 random(7);
        const char* words[] = {"slope ", "gate ", "snow ",    "racer ", "time ",   "0.25 ",
                               "1024 ",  "mesh ", "texture ", "\n",     "vertex ", "skier "};
        std::vector<Fm3::PacketFile> files;
        for (int i = 0; i < Files; ++i)
        {
            std::string bytes;
            while (bytes.size() < FileSize)
                bytes += words[random() % (sizeof words / sizeof words[0])];
            bytes.resize(FileSize);
            char path[64];
            std::snprintf(path, sizeof path, "data/set%d/file%d.dat", i % 4, i);
            files.push_back({path, bytes});
            packet.files.push_back(path);
        }
        packet.hash = Fm3::PacketHash(files);
        std::string raw, errorText;
        int bzip2Error = 0;
        if (!Fm3::PacketArchiveWriter::Raw(files, raw, errorText) ||
            !Fm3::PacketArchiveWriter::Pack(raw, archive, bzip2Error))
            return;
        rawBytes = static_cast<long long>(raw.size());
        packet.size = static_cast<std::int64_t>(archive.size());
        if (std::FILE* file = std::fopen((folder + "/chunk.bz2").c_str(), "wb"))
        {
            std::fwrite(archive.data() + 4, 1, archive.size() - 4, file);
            std::fclose(file);
        }
    }

    ~Chunk()
    {
        if (folder.empty())
            return;
        const pid_t child = fork();
        if (child == 0)
        {
            execlp("rm", "rm", "-rf", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
    }
};

Chunk& TheChunk()
{
    static Chunk chunk;
    return chunk;
}

double bunzip2Seconds = 0;

// bunzip2 -c of the chunk's stream into "chunk.raw".
bool RunBunzip2(const Chunk& chunk)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const int out = open((chunk.folder + "/chunk.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0)
            _exit(126);
        execlp("bunzip2", "bunzip2", "-c", (chunk.folder + "/chunk.bz2").c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Bunzip2Tool(benchmark::State& state)
{
    const Chunk& chunk = TheChunk();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!RunBunzip2(chunk))
        {
            state.SkipWithError("bunzip2 failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bunzip2Seconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk.rawBytes);
}
BENCHMARK(Bunzip2Tool)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Keeps nothing: the extraction without the disk.
class DroppingWriter : public Fm3::ArchiveFileSink
{
public:
    bool BeginFile(const std::string&, std::uint64_t, std::string&) override { return true; }
    bool WriteFile(const char* data, std::size_t, std::string&) override
    {
        benchmark::DoNotOptimize(data);
        return true;
    }
    bool EndFile(std::string&) override { return true; }
    bool Commit(std::string&) override { return true; }
    void Discard() override {}
    void Skip(const std::string&) override {}
};

void Extract(benchmark::State& state, Fm3::ArchiveFileSink& writer)
{
    const Chunk& chunk = TheChunk();
    double total = 0;
    for (auto _ : state)
    {
        std::string errorText;
        const auto start = std::chrono::steady_clock::now();
        if (!Fm3::ExtractPacketArchive(chunk.archive.data(), chunk.archive.size(), errorText, &chunk.packet,
                                       writer))
        {
            state.SkipWithError(errorText.c_str());
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (bunzip2Seconds > 0)
        state.counters["vs_bunzip2"] = total / static_cast<double>(state.iterations()) / bunzip2Seconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk.rawBytes);
}

// In the chunk's folder, which gets the updater's log.
void ExtractPacketArchiveToDisk(benchmark::State& state)
{
    char current[4096];
    if (!getcwd(current, sizeof current) || chdir(TheChunk().folder.c_str()) != 0)
    {
        state.SkipWithError("no chunk folder");
        return;
    }
    Fm3::DiskArchiveWriter writer("game");
    Extract(state, writer);
    if (chdir(current) != 0)
        state.SkipWithError("cannot return to the current folder");
}
BENCHMARK(ExtractPacketArchiveToDisk)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void ExtractPacketArchiveInMemory(benchmark::State& state)
{
    DroppingWriter writer;
    Extract(state, writer);
}
BENCHMARK(ExtractPacketArchiveInMemory)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
