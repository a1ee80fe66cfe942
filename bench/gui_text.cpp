// The GUI's text, each against a budget of 20 us per call and no heap
// allocation:
// - laying it out: GuiFontSet::LayoutText of a text of 200 glyphs and one
//   "<br/>" (205 characters) into a line list that already holds lines as long
//   (the steady state of a text laid out again), with the default font's size
//   and a window of 800 x 600 whose aspect ratio every width reads;
// - building its mesh: GuiText::BuildTextMesh of a 200-glyph text (5 lines of
//   40 letters) into the glyph arrays of the text before it, which it fits,
//   alternating between two texts so that every call writes new contents;
//   here neither operator new nor the engine's allocator (malloc) may run.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/font/GuiTextLines.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "tests/engine/gui/font/FontTestSupport.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// 200 glyphs of words up to 8 letters long, with a break and two substituted
// characters.
std::u16string TwoHundredGlyphs()
{
    std::u16string text =
        u"Downhill racing against the clock on snow, with ghosts of earlier runs beside the skier.<br/>"
        u"Steer through each gate, keep the tuck \u2013 and carve the long final turn \u2026 then "
        u"stand up, brake hard and stop there.";
    return text.substr(0, 200 + 5);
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
    if (text.size() != 205 || lineQuantity < 3)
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

namespace
{

// The counted allocations count every malloc too (the engine's arrays and
// strings come from it), and operator new goes through malloc.
std::atomic<long>& mallocs = allocations;

} // namespace

namespace
{

constexpr int Lines = 5;
constexpr int LettersPerLine = 40;

class BenchGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;
    Fm3::GuiFontSet* CreateDefaultFont() override
    {
        auto* font = new Fm3::GuiFontSet(0.035f);
        font->AddFont(FontTesting::SheetFont(32, [](int i) { return 4 + i % 12; }));
        font->AddFont(FontTesting::SheetFont(160, [](int i) { return 4 + i % 12; }));
        return font;
    }
};

// Five lines of 40 letters, the letters shifted by the offset.
std::u16string Text(int offset)
{
    std::u16string text;
    for (int line = 0; line < Lines; ++line)
    {
        if (line > 0)
            text += u"<br/>";
        for (int i = 0; i < LettersPerLine; ++i)
            text += static_cast<char16_t>(u'A' + (line * 7 + i + offset) % 58);
    }
    return text;
}

struct TextBuild
{
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::NullRenderer renderer{new Fm3::TextureManager};
    TiXmlDocument layout;
    std::unique_ptr<Fm3::GuiSystem> gui;
    std::unique_ptr<Fm3::GuiElement> element;
    Fm3::GuiText* text = nullptr;
    Fm3::GuiText::Lines first;
    Fm3::GuiText::Lines second;
    Fm3::Pointer<Fm3::Node> node;

    TextBuild()
    {
        SystemDoubles::MemoryFileIO* files = new SystemDoubles::MemoryFileIO;
        system.Startup(files, commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        layout.Parse(R"(<gui><p id="caption"/></gui>)");
        gui = std::make_unique<BenchGui>(files);
        gui->Initialize(layout.RootElement()->FirstChildElement(), nullptr);
        element.reset(gui->CreateElement(Fm3::String("caption"), Fm3::String("p"), 1.0f));
        text = static_cast<Fm3::GuiText*>(element.get());
        gui->GetDefaultFont()->LayoutText(Text(0), 1.0f, first);
        gui->GetDefaultFont()->LayoutText(Text(1), 1.0f, second);
        text->SetText(Text(0), false);
        node = text->GetTextNode();
    }
    ~TextBuild()
    {
        element.reset();
        gui.reset();
        system.renderer = nullptr;
    }

    int Glyphs(const char* name) const
    {
        for (int i = 0; i < node->GetQuantity(); ++i)
        {
            Fm3::Spatial* child = node->GetChild(i);
            if (child && child->GetName() == Fm3::String(name))
                return static_cast<Fm3::Geometry*>(child)->GetIndices()->GetQuantity() / 6;
        }
        return 0;
    }
};

void BM_GuiTextBuildTextMesh(benchmark::State& state)
{
    TextBuild build;
    if (!build.text || build.first.GetQuantity() != Lines || build.second.GetQuantity() != Lines ||
        build.Glyphs("text0") != Lines * LettersPerLine)
    {
        state.SkipWithError("the text was not laid out in five lines of 200 glyphs");
        return;
    }
    // One build of each text before counting: the mesh exists and fits.
    build.text->BuildTextMesh(build.node, build.second, 0.0f, 0.0f);
    build.text->BuildTextMesh(build.node, build.first, 0.0f, 0.0f);
    const long newsBefore = allocations.load();
    const long mallocsBefore = mallocs.load();
    if (mallocsBefore == 0)
    {
        state.SkipWithError("the malloc counter saw the set-up allocate nothing");
        return;
    }
    bool odd = false;
    for (auto _ : state)
    {
        build.text->BuildTextMesh(build.node, odd ? build.first : build.second, 0.0f, 0.0f);
        odd = !odd;
    }
    const long news = allocations.load() - newsBefore;
    const long made = mallocs.load() - mallocsBefore;
    // operator new takes its memory from malloc: mallocs count both.
    state.counters["mallocs_per_call"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["glyphs"] = static_cast<double>(build.Glyphs("text0"));
    if (news != 0 || made != 0)
        state.SkipWithError("heap allocations while the text fits its arrays");
}
BENCHMARK(BM_GuiTextBuildTextMesh)->Unit(benchmark::kMicrosecond);

} // namespace
