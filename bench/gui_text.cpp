// The GUI text's mesh build: GuiText::BuildTextMesh of a 200-glyph text (5
// lines of 40 letters) into the glyph arrays of the text before it, which it
// fits, alternating between two texts so that every call writes new
// contents. Budget: 20 us per call and no heap allocation, neither through
// operator new nor through the engine's allocator (malloc).
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every malloc of the program is counted too: the engine's arrays and strings
// come from it.
extern "C" void* __libc_malloc(std::size_t size);

namespace
{

std::atomic<long> mallocs{0};

} // namespace

extern "C" void* malloc(std::size_t size)
{
    mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace
{

constexpr int Lines = 5;
constexpr int LettersPerLine = 40;

// A sheet of 16 x 6 cells of 16 x 32 pixels, each letter's box marked by
// three dots of varying width, as the game's dots pictures are.
std::vector<std::uint8_t> DotsPicture()
{
    const int width = 256;
    const int height = 192;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 255);
    auto dot = [&](int x, int y) {
        std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * width + x) * 3)];
        pixel[0] = pixel[1] = pixel[2] = 0;
    };
    for (int cell = 0; cell < 96; ++cell)
    {
        const int x = (cell % 16) * 16;
        const int y = (cell / 16) * 32;
        dot(x + 1, y + 4);
        dot(x + 1, y + 24);
        dot(x + 5 + cell % 9, y + 29);
    }
    return pixels;
}

class BenchGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;
    Fm3::GuiFontSet* CreateDefaultFont() override
    {
        const std::vector<std::uint8_t> pixels = DotsPicture();
        auto* font = new Fm3::GuiFontSet(0.035f);
        font->AddFont(new Fm3::GuiFont(pixels.data(), 3, 256, 192, 16, 6, 32));
        font->AddFont(new Fm3::GuiFont(pixels.data(), 3, 256, 192, 16, 6, 160));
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
