// Triple DES in CBC over 64 KB packets and one 1024-bit exponentiation with
// the public exponent 65537, each against OpenSSL's; the file scrambler over
// 64 MB against a memcpy of the same buffer, the floor of any pass over it.
#include "engine/crypto/BigNum.h"
#include "engine/crypto/FileScrambler.h"
#include "engine/crypto/TripleDesCbc.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// Each timing has a partner that works on the same bytes, because RandomBytes is called with the
// same fixed seeds on both sides. Inputs, contexts and output buffers are made before the timed
// loop, so the loop holds the call under test and a DoNotOptimize that keeps its result alive. The
// cipher and scrambler pairs also report bytes processed and so read as throughput, while the
// exponentiation pair reports time alone. A change to a seed or size must be made on both sides,
// or the pair stops being comparable.
constexpr int PacketSize = 64 * 1024;
constexpr std::size_t ScrambleSize = 64u * 1024u * 1024u;

// One generator step is spent per byte and its low eight bits are kept. The standard fixes the
// output of mt19937 for a given seed, so the data is the same on every run.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

void TripleDesCbcOurs(benchmark::State& state)
{
    const auto key = RandomBytes(24, 1);
    const auto iv = RandomBytes(8, 2);
    Fm3::ByteArray in;
    const auto data = RandomBytes(PacketSize, 3);
    in.Assign(data.data(), PacketSize);
    Fm3::ByteArray out;
    for (auto _ : state)
    {
        Fm3::TripleDesCbcEncrypt(key.data(), iv.data(), in, out);
        benchmark::DoNotOptimize(out.GetArray());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PacketSize);
}
BENCHMARK(TripleDesCbcOurs);

void TripleDesCbcOpenSsl(benchmark::State& state)
{
    const auto key = RandomBytes(24, 1);
    const auto iv = RandomBytes(8, 2);
    const auto in = RandomBytes(PacketSize, 3);
    // The packet is a whole number of 8-byte blocks, so the default padding adds one full block:
    // 65,536 bytes in, 65,544 out.
    std::vector<std::uint8_t> out(PacketSize + 8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state)
    {
        int written = 0;
        int last = 0;
        // Inside the loop on purpose: it puts the chaining value back to the IV, and the key setup
        // is timed here as it is in our call, which takes the key each time.
        EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, key.data(), iv.data());
        EVP_EncryptUpdate(context, out.data(), &written, in.data(), PacketSize);
        EVP_EncryptFinal_ex(context, out.data() + written, &last);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PacketSize);
}
BENCHMARK(TripleDesCbcOpenSsl);

// The bytes are read most significant first. Setting the top bit makes the number exactly 1024
// bits long, and setting the last bit makes it odd, which Montgomery reduction needs.
std::vector<std::uint8_t> Modulus()
{
    auto modulus = RandomBytes(128, 4);
    modulus[0] |= 0x80;
    modulus[127] |= 1;
    return modulus;
}

void ModExp65537Ours(benchmark::State& state)
{
    using Fm3::BigNumDigit;
    const auto modulusBytes = Modulus();
    const auto baseBytes = RandomBytes(128, 5);
    // Most significant byte first: 1 * 65536 + 0 * 256 + 1 = 65537.
    const std::uint8_t exponentBytes[3] = {1, 0, 1};
    BigNumDigit modulus[32], base[32], exponent[1], result[32];
    Fm3::BigNumDecode(modulus, 32, modulusBytes.data(), 128);
    Fm3::BigNumDecode(base, 32, baseBytes.data(), 128);
    Fm3::BigNumDecode(exponent, 1, exponentBytes, 3);
    for (auto _ : state)
    {
        Fm3::BigNumModExp(result, base, exponent, 1, modulus, 32);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ModExp65537Ours);

void ModExp65537OpenSsl(benchmark::State& state)
{
    const auto modulusBytes = Modulus();
    const auto baseBytes = RandomBytes(128, 5);
    const std::uint8_t exponentBytes[3] = {1, 0, 1};
    BN_CTX* context = BN_CTX_new();
    BIGNUM* modulus = BN_bin2bn(modulusBytes.data(), 128, nullptr);
    BIGNUM* base = BN_bin2bn(baseBytes.data(), 128, nullptr);
    BIGNUM* exponent = BN_bin2bn(exponentBytes, 3, nullptr);
    BIGNUM* result = BN_new();
    for (auto _ : state)
    {
        BN_mod_exp(result, base, exponent, modulus, context);
        benchmark::DoNotOptimize(result);
    }
    BN_free(result);
    BN_free(exponent);
    BN_free(base);
    BN_free(modulus);
    BN_CTX_free(context);
}
BENCHMARK(ModExp65537OpenSsl);

void ScrambleDataOurs(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer = RandomBytes(ScrambleSize, 6);
    for (auto _ : state)
    {
        // The call gets a single buffer, so each pass starts from what the previous one left
        // there. The size, 67,108,864, fits an int.
        Fm3::ScrambleData("scene/track/track.fmof", buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ScrambleSize));
}
BENCHMARK(ScrambleDataOurs)->Unit(benchmark::kMillisecond);

void ScrambleFloorMemcpy(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = RandomBytes(ScrambleSize, 6);
    std::vector<std::uint8_t> target(ScrambleSize);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), ScrambleSize);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume the copied bytes are read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ScrambleSize));
}
BENCHMARK(ScrambleFloorMemcpy)->Unit(benchmark::kMillisecond);

} // namespace
