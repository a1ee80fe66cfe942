// UpdatePacket::ComputeHashText over a generated 1 GiB installation (250 files of
// 4 MiB and 1536 of 16 KiB in four packets) against sha256sum of the same
// files, in one run. The counter "vs_sha256sum" of the packet benchmarks is
// their time per pass divided by sha256sum's; the second one uses the
// portable block function that machines without the SHA extensions use.
#include "engine/foundation/codec/Sha256.h"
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

// Writes a temporary tree of pseudo-random files, then times hashing it with the sha256sum program
// and with UpdatePacket::ComputeHashText. The benchmarks share one Installation, built on first
// use and deleted at program exit. Sha256sumTool leaves its mean time in sumToolSeconds, which
// HashPackets reads, so it has to run first for the ratio to appear.
const int LargeFiles = 250;
const std::size_t LargeSize = 4u << 20;
const int SmallFiles = 1536;
const std::size_t SmallSize = 16u << 10;
const int Packets = 4;

// "p<packet>/<kind><number>.dat"
std::string FilePath(int packet, const char* kind, int number)
{
    char path[64];
    std::snprintf(path, sizeof path, "p%d/%s%d.dat", packet, kind, number);
    return path;
}

struct Installation
{
    std::string folder;
    std::vector<Fm3::UpdatePacket> packets;
    std::vector<std::string> paths; // relative, every file once
    long long bytes = 0;

    Installation()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/update-packet-benchXXXXXX";
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string. On failure the packets and paths stay empty.
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        packets.resize(Packets);
        std::mt19937_64 random(1);
        std::vector<unsigned char> content(LargeSize);
        auto add = [&](const std::string& path, std::size_t size, int packet)
        {
            // Each 64-bit random value fills eight bytes, lowest byte first, so a 16 KiB file
            // takes 2,048 values. The fixed seed and the fixed order of files give the same
            // contents in every run.
            for (std::size_t i = 0; i < size; i += 8)
            {
                const std::uint64_t value = random();
                for (std::size_t k = 0; k < 8 && i + k < size; ++k)
                    content[i + k] = static_cast<unsigned char>(value >> (8 * k));
            }
            const int file = open((folder + "/" + path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::size_t done = 0;
            // write may take fewer bytes than asked, so the loop goes on from the count already
            // written.
            while (file >= 0 && done < size)
            {
                const ssize_t put = write(file, content.data() + done, size - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            if (file >= 0)
                close(file);
            packets[static_cast<std::size_t>(packet)].files.push_back(path);
            paths.push_back(path);
            bytes += static_cast<long long>(size);
        };
        for (int p = 0; p < Packets; ++p)
            mkdir((folder + "/p" + std::to_string(p)).c_str(), 0700);
        // Files are dealt to the packets in turn: packets 0 and 1 get 63 large files, 2 and 3 get
        // 62, and each gets 384 small ones.
        for (int i = 0; i < LargeFiles; ++i)
            add(FilePath(i % Packets, "large", i), LargeSize, i % Packets);
        for (int i = 0; i < SmallFiles; ++i)
            add(FilePath(i % Packets, "small", i), SmallSize, i % Packets);
    }

    ~Installation()
    {
        // rmdir removes only empty folders, so the files go first, then the packet folders, then
        // the root.
        for (const std::string& path : paths)
            unlink((folder + "/" + path).c_str());
        for (int p = 0; p < Packets; ++p)
            rmdir((folder + "/p" + std::to_string(p)).c_str());
        rmdir(folder.c_str());
    }
};

Installation& Install()
{
    static Installation installation;
    return installation;
}

// Mean seconds per sha256sum pass. It stays 0 until Sha256sumTool has completed, and 0 means there
// is nothing to compare with.
double sumToolSeconds = 0;

// sha256sum of every file, run in the installation folder, its output
// thrown away.
bool RunSumTool(const Installation& installation)
{
    const pid_t child = fork();
    if (child == 0)
    {
        // The child leaves through _exit on failure, which skips static destructors. With a plain
        // exit, the child's copy of the Installation would delete the files the parent still uses.
        if (chdir(installation.folder.c_str()) != 0)
            _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("sha256sum"));
        // The paths are relative to the folder entered above. The pointers stay valid up to execvp
        // because the child has its own copy of the strings.
        for (const std::string& path : installation.paths)
            argv.push_back(const_cast<char*>(path.c_str()));
        argv.push_back(nullptr);
        execvp("sha256sum", argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork gives -1 and is ruled out before waitpid. Only a normal exit with status 0
    // counts, so a failed chdir (126), a failed exec (127) or death by a signal all return false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Sha256sumTool(benchmark::State& state)
{
    const Installation& installation = Install();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!RunSumTool(installation))
        {
            state.SkipWithError("sha256sum failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sumToolSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * installation.bytes);
}
// Real time is needed because the hashing happens in a child process, whose CPU time is not
// counted as the benchmark thread's.
BENCHMARK(Sha256sumTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void HashPackets(benchmark::State& state)
{
    const Installation& installation = Install();
    state.SetLabel(Fm3::Sha256::UsesCpuExtensions() ? "SHA extensions" : "portable");
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const Fm3::UpdatePacket& packet : installation.packets)
            benchmark::DoNotOptimize(packet.ComputeHashText(installation.folder));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // With 1.5 s a pass here and 2 s for sha256sum, the counter is 0.75; below 1 means faster than
    // the tool.
    const double seconds = total / static_cast<double>(state.iterations());
    if (sumToolSeconds > 0)
        state.counters["vs_sha256sum"] = seconds / sumToolSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * installation.bytes);
}

void ComputeHashOfPackets(benchmark::State& state)
{
    HashPackets(state);
}
BENCHMARK(ComputeHashOfPackets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void ComputeHashOfPacketsPortable(benchmark::State& state)
{
    // Set before HashPackets, which does all the hashing, and taken back afterwards so that the
    // setting does not carry over to later benchmarks.
    Fm3::Sha256::ForcePortable(true);
    HashPackets(state);
    Fm3::Sha256::ForcePortable(false);
}
BENCHMARK(ComputeHashOfPacketsPortable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
