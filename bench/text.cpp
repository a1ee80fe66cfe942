// UTF-16 to UTF-8 conversion against glibc's converter.
#include "engine/foundation/core/TextUtils.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>

namespace
{

// Times two conversions of the same 10 MiB UTF-16 text, Fm3::WideToUtf8 and iconv, and reports
// throughput by input bytes. MakeText builds that text before either timed loop starts, so the
// loops measure conversion alone.
constexpr std::size_t InputBytes = 10 * 1024 * 1024;

// Mostly ASCII with German letters and the euro sign, as in player texts.
std::u16string MakeText()
{
    const std::u16string sample = u"Gr\u00FC\u00DFe aus M\u00FCnchen, Startgeld 5 \u20AC. Downhill run 42! ";
    std::u16string text;
    text.reserve(InputBytes / 2);
    while (text.size() + sample.size() <= InputBytes / 2)
        text += sample;
    // The loop stops when another whole sample would not fit, so the tail is padded to exactly
    // 5,242,880 code units.
    text.resize(InputBytes / 2, u'x');
    return text;
}

void WideToUtf8Conversion(benchmark::State& state)
{
    const std::u16string text = MakeText();
    std::string out;
    for (auto _ : state)
    {
        Fm3::WideToUtf8(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(InputBytes));
}
BENCHMARK(WideToUtf8Conversion)->Unit(benchmark::kMillisecond);

void IconvUtf16ToUtf8(benchmark::State& state)
{
    std::u16string text = MakeText();
    // One UTF-16 code unit gives at most three UTF-8 bytes, and a surrogate pair gives four for
    // two units, so the output always fits.
    std::string out(text.size() * 3, '\0');
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        // Puts the descriptor back in its initial state. The pointers and counts below are also
        // set anew, because iconv advances them.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(text.data());
        std::size_t inLeft = text.size() * 2;
        char* at = out.data();
        std::size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &at, &outLeft);
        benchmark::DoNotOptimize(at);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(InputBytes));
}
BENCHMARK(IconvUtf16ToUtf8)->Unit(benchmark::kMillisecond);

} // namespace
