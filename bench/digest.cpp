// MD5 throughput against OpenSSL's, and PackBytes against one direct libbz2
// buffer call with the same settings.
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/codec/PackedBytes.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace
{
// Hashes and compresses generated data of the sizes given by Arg, reported as throughput. Data
// always starts from seed 1, so two benchmarks at one size see identical input and their figures
// can be set side by side. The input is built before the loop, and the digest or output buffer is
// reused by every pass.
std::vector<unsigned char> Data(std::size_t n)
{
    std::mt19937 random(1);
    std::vector<unsigned char> data(n);
    // About 15 bytes in 16 are one of the letters a to h and the rest are arbitrary, so the
    // compressor finds redundancy without the input being trivial.
    for (auto& b : data)
        b = static_cast<unsigned char>(random() % 16 == 0 ? random() : 'a' + random() % 8);
    return data;
}

void Md5Ours(benchmark::State& state)
{
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state)
    {
        Fm3::ComputeMd5(digest, data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// MD5 pads to 64-byte blocks with at least 9 extra bytes, so 64 bytes cost two blocks and 4096
// cost 65: the small size shows the fixed costs, the large one the block loop.
BENCHMARK(Md5Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);

void KeyedMd5Ours(benchmark::State& state)
{
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state)
    {
        Fm3::ComputeKeyedMd5(digest, data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(KeyedMd5Ours)->Arg(1 << 20);

void Md5OpenSsl(benchmark::State& state)
{
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state)
    {
        EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Md5OpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20);

void PackBytesOurs(benchmark::State& state)
{
    const auto raw = Data(static_cast<std::size_t>(state.range(0)));
    Fm3::ByteArray data;
    data.Assign(raw.data(), static_cast<int>(raw.size()));
    Fm3::ByteArray packed;
    for (auto _ : state)
    {
        Fm3::PackBytes(packed, data);
        benchmark::DoNotOptimize(packed.GetArray());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(PackBytesOurs)->Arg(4096)->Arg(1 << 20);

void Bzip2Direct(benchmark::State& state)
{
    // Not const, because libbz2 takes its source as a plain char pointer.
    auto raw = Data(static_cast<std::size_t>(state.range(0)));
    // Room for input that does not shrink: 4096 bytes get 4096 + 819 + 800 = 5715.
    std::vector<char> out(raw.size() + raw.size() / 5 + 800);
    for (auto _ : state)
    {
        // Capacity on entry, compressed size on return, so it has to be set again for every pass.
        unsigned int length = static_cast<unsigned int>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &length, reinterpret_cast<char*>(raw.data()),
                                 static_cast<unsigned int>(raw.size()), 9, 0, 30);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Bzip2Direct)->Arg(4096)->Arg(1 << 20);
} // namespace
