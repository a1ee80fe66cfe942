// One frame of the GUI system with 10 linked dialogs of 50 elements each
// (10 rows of one cell holding 5 elements): its update (removals, links, the
// scene's transforms, bounds and render states) and its drawing on the null
// renderer. Budget: 0.3 ms per frame and no heap allocation once the first
// frames have run.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace
{

constexpr int Dialogs = 10;
constexpr int Rows = 10;
constexpr int ElementsPerRow = 5;
constexpr double FrameTime = 1.0 / 60.0;

// A plain element of a tenth of the screen's height.
class PlainElement : public Fm3::GuiElement
{
public:
    PlainElement(Fm3::GuiSystem* gui, const TiXmlElement* xml) : GuiElement(gui, xml) {}

    // The width passed in is taken over unchanged and the height is a constant, so an element
    // measures nothing of its own and the benchmark times the work of the GUI system around it.
    void Update(float given) override
    {
        width = given;
        height = 0.01f;
    }

    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
    {
        return new PlainElement(gui, xml);
    }
};

// The using-declaration puts time in the public section, which lets GuiFrame::Frame move the clock
// by hand.
class ClockedApplication : public SystemDoubles::TestApplication
{
public:
    using Fm3::Application::time;
    using TestApplication::TestApplication;
};

// Builds one dialog definition as XML text: 10 rows with 5 items in a single cell give the 50
// elements, and the constructor of GuiFrame creates all 10 dialogs from it.
std::string PanelDefinition()
{
    std::string row = "<tr><td>";
    for (int i = 0; i < ElementsPerRow; ++i)
        row += "<item id=\"item#\"/>";
    row += "</td></tr>";
    std::string panel = "<gui><dialog id=\"panel\" width=\"0.5\">";
    for (int i = 0; i < Rows; ++i)
        panel += row;
    return panel + "</dialog></gui>";
}

struct GuiFrame
{
    // The order of the members matters: application and system take the address of journal, so it
    // comes before them, and layout outlives gui, which is handed one of its elements.
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    ClockedApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::NullRenderer renderer{new Fm3::TextureManager};
    TiXmlDocument layout;
    std::unique_ptr<Fm3::GuiSystem> gui;

    GuiFrame()
    {
        SystemDoubles::MemoryFileIO* files = new SystemDoubles::MemoryFileIO;
        system.Startup(files, commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        layout.Parse(PanelDefinition().c_str());
        gui = std::make_unique<Fm3::GuiSystem>(files);
        // The root is the gui element, so its first child is the dialog called "panel".
        gui->Initialize(layout.RootElement()->FirstChildElement(), nullptr);
        // The factory has to be known before the loop below creates dialogs, since their cells
        // contain "item" elements.
        gui->RegisterFactory(Fm3::String("item"), &PlainElement::Create);
        for (int i = 0; i < Dialogs; ++i)
            gui->CreateDialog(Fm3::String("panel"), false, Fm3::String("dialog"), 0);
        for (int i = 0; i < 10; ++i)
            Frame();
    }
    ~GuiFrame()
    {
        // The GUI goes while the system still has its renderer. The pointer is cleared afterwards
        // because renderer is declared after system and is therefore destroyed before it.
        gui.reset();
        system.renderer = nullptr;
    }

    void Frame()
    {
        application.time += FrameTime;
        gui->Update(FrameTime);
        gui->Draw();
    }
};

void BM_GuiFrame(benchmark::State& state)
{
    GuiFrame frame;
    if (frame.gui->GetStackQuantity() != Dialogs)
    {
        state.SkipWithError("the dialogs were not linked");
        return;
    }
    // Read after GuiFrame's constructor, so neither the set-up nor its ten frames count.
    const long before = allocations.load();
    for (auto _ : state)
        frame.Frame();
    const long made = allocations.load() - before;
    // The counter shows an average, so 5 allocations in 1000 frames appear as 0.005, while the
    // check below fails the run on a single one.
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["dialogs"] = static_cast<double>(frame.gui->GetStackQuantity());
    if (made != 0)
        state.SkipWithError("heap allocations in the steady state");
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMicrosecond);

} // namespace
