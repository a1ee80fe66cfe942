// Laying out the GUI's text: GuiFontSet::LayoutText of a text of 200
// characters (195 glyphs and one "<br/>") into a line list that already holds
// lines as long (the steady state of a text laid out again), with the default
// font's size and a window of 800 x 600 whose aspect ratio every width reads.
// Budget: 20 us per call and no heap allocation.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/font/GuiTextLines.h"
#include "tests/engine/gui/font/FontTestSupport.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

// 200 characters of words up to 8 letters long, with a break and two
// substituted characters.
std::u16string TwoHundredGlyphs()
{
    std::u16string text =
        u"Downhill racing against the clock on snow, with ghosts of earlier runs beside the skier.<br/>"
        u"Steer through each gate, keep the tuck \u2013 and carve the long final turn \u2026 then "
        u"stand up, brake hard and stop.";
    return text.substr(0, 200);
}

// The default font's size, three sheets with letters 4 to 15 pixels wide
// made in memory and its substitutions, over a running system with its
// window.
struct TextBench
{
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestSystem system{&journal};
    Fm3::GuiFontSet font{0.035f};

    TextBench()
    {
        system.width = 800;
        system.height = 600;
        system.Startup(new SystemDoubles::MemoryFileIO, commandLine, nullptr, nullptr, nullptr);
        const int firsts[3] = {32, 160, 256};
        for (int first : firsts)
            font.AddFont(FontTesting::SheetFont(first, [](int i) { return 4 + i % 12; }));
        const int mappings[][2] = {{8230, 127}, {8211, 45}, {8217, 180}, {8220, 34}, {8222, 34}, {8364, 160},
                                   {160, 32},   {268, 256}, {269, 257},  {381, 258}, {382, 259}, {352, 260},
                                   {353, 261},  {272, 262}, {273, 263},  {262, 264}, {263, 265}};
        for (const auto& mapping : mappings)
            font.AddCharMapping(mapping[0], mapping[1]);
    }
};

void BM_LayoutText(benchmark::State& state)
{
    TextBench bench;
    const std::u16string text = TwoHundredGlyphs();
    Fm3::GuiTextLines lines;
    bench.font.LayoutText(text, 0.4f, lines);
    const int lineQuantity = lines.GetQuantity();
    if (text.size() != 200 || lineQuantity < 3)
    {
        state.SkipWithError("the text is not laid out in several lines");
        return;
    }
    const long before = allocations.load();
    for (auto _ : state)
    {
        lines.Clear();
        benchmark::DoNotOptimize(bench.font.LayoutText(text, 0.4f, lines));
    }
    const long made = allocations.load() - before;
    state.counters["allocations_per_call"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["lines"] = static_cast<double>(lines.GetQuantity());
    if (made != 0)
        state.SkipWithError("heap allocations in the steady state");
    if (lines.GetQuantity() != lineQuantity)
        state.SkipWithError("the layout changed between calls");
}
BENCHMARK(BM_LayoutText)->Unit(benchmark::kMicrosecond);

} // namespace
