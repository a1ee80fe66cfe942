// SHA-256 of a 256 MiB file: Sha256File against OpenSSL's SHA256 over the
// same bytes, read from the file in the same 4096-byte pieces and, for
// reference, from memory.
#include "engine/foundation/codec/Sha256.h"
#include "tools/updater/digest/FileDigest.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A temporary file of pseudo-random bytes and a copy in memory are made once, on first use, and
// shared by all the benchmarks here. Each one fetches them before its timed loop, so making them
// is not measured. The file benchmarks include opening and reading, while the memory ones show the
// hashing alone.
const std::size_t FileSize = 256u << 20;

struct BenchFile
{
    std::string path;
    std::vector<unsigned char> bytes;

    BenchFile()
    {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sha256-benchXXXXXX";
        // mkstemp replaces the six X characters in place, so the path may be copied only after
        // this call.
        const int file = mkstemp(pattern.data());
        path = pattern;
        bytes.resize(FileSize);
        // The fixed seed gives the same bytes in every run, which keeps results comparable.
        std::mt19937_64 random(1);
        // Each draw fills eight bytes, lowest first, so the content does not depend on the
        // machine's byte order. FileSize must stay a multiple of 8, or the last draw would write
        // past the end of the vector.
        for (std::size_t i = 0; i < FileSize; i += 8)
        {
            const std::uint64_t value = random();
            for (int k = 0; k < 8; ++k)
                bytes[i + static_cast<std::size_t>(k)] = static_cast<unsigned char>(value >> (8 * k));
        }
        std::size_t done = 0;
        while (file >= 0 && done < FileSize)
        {
            // write may take fewer bytes than asked for, so each turn carries on from what is
            // already done.
            const ssize_t put = write(file, bytes.data() + done, FileSize - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        if (file >= 0)
            close(file);
    }
    // Runs when the static object is destroyed at normal exit, so the file stays available to
    // every benchmark until then.
    ~BenchFile() { unlink(path.c_str()); }
};

BenchFile& File()
{
    static BenchFile file;
    return file;
}

void Sha256FileOurs(benchmark::State& state)
{
    const std::string& path = File().path;
    state.SetLabel(Fm3::Sha256::UsesCpuExtensions() ? "SHA extensions" : "portable");
    for (auto _ : state)
        benchmark::DoNotOptimize(Fm3::Sha256File(path.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Sha256FileOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The portable block function, which machines without the SHA extensions use.
void Sha256FilePortable(benchmark::State& state)
{
    const std::string& path = File().path;
    // The switch is static and outlives this function. It is set back after the loop so that
    // Sha256MemoryOurs, registered further down, is not measured on the portable path.
    Fm3::Sha256::ForcePortable(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(Fm3::Sha256File(path.c_str()));
    Fm3::Sha256::ForcePortable(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Sha256FilePortable)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Sha256FileOpenSsl(benchmark::State& state)
{
    const std::string& path = File().path;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    for (auto _ : state)
    {
        // Opening the file and creating the context belong to the timed work, since Sha256File is
        // also handed just a path on each pass.
        const int file = open(path.c_str(), O_RDONLY);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        unsigned char piece[4096];
        ssize_t got;
        // 256 MiB in pieces of 4096 bytes makes 65536 full reads, then one that returns 0 and ends
        // the loop.
        while ((got = read(file, piece, sizeof piece)) > 0)
            EVP_DigestUpdate(context, piece, static_cast<std::size_t>(got));
        EVP_DigestFinal_ex(context, digest, nullptr);
        EVP_MD_CTX_free(context);
        close(file);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Sha256FileOpenSsl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Sha256MemoryOurs(benchmark::State& state)
{
    // The same bytes as in the file, so the difference from the file benchmarks is the cost of
    // reading.
    const std::vector<unsigned char>& bytes = File().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(Fm3::Sha256Buffer(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Sha256MemoryOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Sha256MemoryOpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = File().bytes;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    for (auto _ : state)
    {
        SHA256(bytes.data(), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(Sha256MemoryOpenSsl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
