/*
 * Lays out small trees of table rows, cells, layouts and plain elements written as XML, and checks
 * where everything ends up. Each entry of the case table gives a window size, the markup, the
 * width handed to the root and the expected results. The single parameterised test builds the
 * tree, updates the root, stretches it if the case asks for that, and only then compares
 * positions, sizes and pass counts. Coordinates are fractions, with the window size in pixels
 * deciding how finely they are snapped.
 */
#include "ElementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace ElementTests;

// Compared with == and not by range, so it must stay a value that no case expects; the positions
// and sizes in the table are all zero or more.
constexpr float kNotChecked = -1.0f;

// Where an element ends up, relative to its parent; kNotChecked skips a field.
struct Placement
{
    const char* name;
    float x;
    float y;
    float width;
    float height;
};

// Guards against needless work: a layout that is stretched after its update is expected to run
// twice, while the elements inside it are still updated once.
struct LayoutPassCount
{
    const char* name;
    int passes;
};

struct TableCase
{
    // Shown in failure traces and by PrintTo; the generated test name uses the index instead.
    const char* title;
    // In pixels. At 1001 wide a pixel is 1 / 1001, which is why that case writes its expected
    // values as pixel counts over 1001.
    int windowWidth;
    int windowHeight;
    const char* xml;
    // The width passed to the root's Update. Widths in the markup are shares of what the parent
    // offers, as with a cell of 0.25 beside two open ones: (1 - 0.25) / 2 = 0.375 each.
    float givenWidth;
    // After the layout pass, the root is stretched to this height (0: not).
    float stretchTo;
    // Found by the id in the markup, so the order is free and elements of no interest can be left
    // out.
    std::vector<Placement> placements;
    // Layout passes of layouts, and of recording elements their own passes.
    std::vector<LayoutPassCount> passes;
};

// One pixel of a window 1000 wide or high.
constexpr float px = 0.001f;

const TableCase kCases[] = {
    {"a row's open cells share what the sized cell leaves",
     800, 600,
     R"(<tr id="row"><td id="a" width="0.25"/><td id="b"/><td id="c"/></tr>)",
     1.0f, 0.0f,
     {{"a", 0.0f, 0.0f, 0.25f, kNotChecked},
      {"b", 0.25f, 0.0f, 0.375f, kNotChecked},
      {"c", 0.625f, 0.0f, 0.375f, kNotChecked}},
     {}},
    {"the open share is snapped to pixels and the last open cell takes the rest",
     1001, 600,
     R"(<tr id="row"><td id="a" width="0.25"/><td id="b"/><td id="c"/></tr>)",
     1.0f, 0.0f,
     {{"a", 0.0f, 0.0f, 250.0f / 1001, kNotChecked},
      {"b", 250.0f / 1001, 0.0f, 375.0f / 1001, kNotChecked},
      {"c", 625.0f / 1001, 0.0f, 376.0f / 1001, kNotChecked}},
     {}},
    {"a cell is as high as its rows and stacks them",
     1000, 1000,
     R"(<td id="cell" width="1"><tr id="r1" height="0.1"/><tr id="r2" height="0.2"/></td>)",
     1.0f, 0.0f,
     {{"cell", kNotChecked, kNotChecked, 1.0f, 0.3f},
      {"r1", 0.0f, 0.0f, 1.0f, 0.1f},
      {"r2", 0.0f, 0.1f, 1.0f, 0.2f}},
     {}},
    {"an element taller than its cell stretches it; the missing height goes in shares to the rows of size 0",
     1000, 1000,
     R"(<td id="cell" width="1">
          <td id="sized" width="1"/>
          <tr id="fixed" height="0.1"/>
          <tr id="openA"><td id="inner" width="1"><el height="0.2"/></td></tr>
          <tr id="openB"><td width="1"><el height="0.1"/></td></tr>
          <el id="tall" height="0.8"/>
        </td>)",
     1.0f, 0.0f,
     // 0.399 missing: openA takes half of it, openB what is then left.
     {{"cell", kNotChecked, kNotChecked, 1.0f, 0.8f},
      {"sized", 0.0f, 0.0f, kNotChecked, px},
      {"fixed", 0.0f, px, kNotChecked, 0.1f},
      {"openA", 0.0f, 0.101f, kNotChecked, 0.3995f},
      {"inner", 0.0f, 0.0f, kNotChecked, 0.3995f},
      {"openB", 0.0f, 0.5005f, kNotChecked, 0.2995f},
      {"tall", 0.0f, 0.0f, kNotChecked, 0.8f}},
     {}},
    {"x and y never move an element in a container",
     1000, 1000,
     R"(<td id="cell" width="0.5"><el id="e" x="0.5" y="0.25" width="0.2" height="0.1"/>
          <tr><td width="1"><el id="deep" x="0.3" y="0.3" height="0.1"/></td></tr></td>)",
     1.0f, 0.0f,
     {{"e", 0.0f, 0.0f, 0.2f, 0.1f}, {"deep", 0.0f, 0.0f, kNotChecked, kNotChecked}},
     {}},
    {"a row with a height does not grow through StretchHeight",
     1000, 1000,
     R"(<tr id="row" height="0.1"><td id="c" width="1"/></tr>)",
     1.0f, 0.5f,
     {{"row", kNotChecked, kNotChecked, 1.0f, 0.1f}},
     {}},
    {"a row without a height grows through StretchHeight, and so do its cells",
     1000, 1000,
     R"(<tr id="row"><td id="c" width="1"/></tr>)",
     1.0f, 0.5f,
     {{"row", kNotChecked, kNotChecked, 1.0f, 0.5f}, {"c", 0.0f, 0.0f, 1.0f, 0.5f}},
     {}},
    {"a row with a height grows through Update when its cells are taller",
     1000, 1000,
     R"(<tr id="row" height="0.1"><td id="c" width="1"><el height="0.3"/></td></tr>)",
     1.0f, 0.0f,
     {{"row", kNotChecked, kNotChecked, 1.0f, 0.3f}},
     {}},
    {"a spread layout with elements too wide for it gets spacing 0",
     1000, 1000,
     R"(<td width="1"><layout id="l" direction="horizontal" spread="yes">
          <el id="e1" width="0.6" height="0.1"/><el id="e2" width="0.6" height="0.1"/></layout></td>)",
     1.0f, 0.0f,
     {{"e1", 0.0f, 0.0f, kNotChecked, kNotChecked}, {"e2", 0.6f, 0.0f, kNotChecked, kNotChecked}},
     {}},
    {"a spread layout puts the room left between its elements",
     1000, 1000,
     R"(<td width="1"><layout id="l" direction="horizontal" spread="yes">
          <el id="e1" width="0.2" height="0.1"/><el id="e2" width="0.2" height="0.1"/></layout></td>)",
     1.0f, 0.0f,
     // The extent starts at one pixel: the room is 1 - 0.4 - 1 px.
     {{"e1", 0.0f, 0.0f, kNotChecked, kNotChecked}, {"e2", 0.8f - px, 0.0f, kNotChecked, kNotChecked}},
     {}},
    {"a vertical layout with spacing, right-aligned, places each element at its own right edge",
     1000, 1000,
     R"(<td width="1"><layout id="l" halign="RIGHT" spacing="0.05">
          <el id="e1" width="0.2" height="0.1"/><el id="e2" width="0.4" height="0.1"/></layout></td>)",
     1.0f, 0.0f,
     {{"l", 0.0f, 0.0f, 1.0f, 0.25f + px},
      {"e1", 0.8f, 0.0f, kNotChecked, kNotChecked},
      {"e2", 0.6f, 0.15f, kNotChecked, kNotChecked}},
     {}},
    {"a horizontal layout centres its line in the height it is stretched to",
     1000, 1000,
     R"(<td id="cell" width="1"><layout id="l" direction="horizontal" valign="center" halign="center">
          <el id="e1" width="0.2" height="0.1"/><el id="e2" width="0.2" height="0.2"/></layout>
          <el id="tall" height="0.6"/></td>)",
     1.0f, 0.0f,
     // Inner height 0.6, line 0.2 high at 0.2; across 0.4 + 1 px centred in 1.
     {{"l", 0.0f, 0.0f, 1.0f, 0.6f},
      {"e1", 0.299f, 0.25f, kNotChecked, kNotChecked},
      {"e2", 0.499f, 0.2f, kNotChecked, kNotChecked}},
     {{"l", 2}, {"e1", 1}, {"e2", 1}}},
    {"a second layout pass keeps the borders of the first and leaves the elements' own layout alone",
     1000, 1000,
     R"(<td id="cell" width="0.5"><layout id="l" border="0.1" borderBottom="0">
          <el id="e" width="0.2" height="0.1"/></layout></td>)",
     1.0f, 0.8f,
     // Borders of 0.1 of the 0.5 the layout is given.
     {{"l", 0.0f, 0.0f, 0.5f, 0.8f}, {"e", 0.05f, 0.05f, kNotChecked, kNotChecked}},
     {{"l", 2}, {"e", 1}}},
};

// Names the case in the test listing.
void PrintTo(const TableCase& c, std::ostream* out)
{
    *out << c.title;
}

// Holds no state: window and tree are locals of the test body, so no case sees what another left
// behind.
class GuiTableLayoutTest : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(GuiTableLayoutTest, PlacesAndSizes)
{
    const TableCase& c = GetParam();
    SCOPED_TRACE(c.title);
    // Declared before the tree so that the window size is set when the layout runs, and so that
    // the tree is destroyed first.
    WindowSystem window(c.windowWidth, c.windowHeight);
    Tree tree(c.xml);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(tree.Problems().empty()) << "attribute problems in " << tree.Problems().front();

    // The update must come before the stretch, which works on the heights this pass has settled. A
    // row with no height of its own then grows to 0.5, while one with height 0.1 stays at 0.1.
    tree.Root().Update(c.givenWidth);
    if (c.stretchTo > 0.0f)
        tree.Root().StretchHeight(c.stretchTo);

    for (const Placement& p : c.placements)
    {
        SCOPED_TRACE(p.name);
        Fm3::GuiElement* element = tree.Find(p.name);
        // A missing id ends the whole case here, because everything below reads through the
        // pointer.
        ASSERT_NE(element, nullptr);
        // A hundredth of a pixel at 1000 pixels: it absorbs float rounding but still catches a
        // result that is one pixel off.
        const float tolerance = 1.0e-5f;
        if (p.x != kNotChecked)
        {
            EXPECT_NEAR(element->GetX(), p.x, tolerance);
        }
        if (p.y != kNotChecked)
        {
            EXPECT_NEAR(element->GetY(), p.y, tolerance);
        }
        if (p.width != kNotChecked)
        {
            EXPECT_NEAR(element->GetWidth(), p.width, tolerance);
        }
        if (p.height != kNotChecked)
        {
            EXPECT_NEAR(element->GetHeight(), p.height, tolerance);
        }
        // The node follows the element.
        if (element->GetNode())
        {
            // Both sides come from the same element, so this is held to float precision and also
            // runs for positions the case marks as not checked.
            EXPECT_FLOAT_EQ(element->GetNode()->local.GetTranslate().x, element->GetX());
            EXPECT_FLOAT_EQ(element->GetNode()->local.GetTranslate().y, element->GetY());
        }
    }
    for (const LayoutPassCount& p : c.passes)
    {
        SCOPED_TRACE(p.name);
        Fm3::GuiElement* element = tree.Find(p.name);
        ASSERT_NE(element, nullptr);
        // A name listed in passes must belong to a RecordingElement or a GuiLayout. Whatever is
        // not the first is cast to the second without a runtime check, so rows and cells cannot be
        // listed here.
        if (auto* recording = dynamic_cast<RecordingElement*>(element))
            EXPECT_EQ(recording->updates, p.passes);
        else
            EXPECT_EQ(static_cast<Fm3::GuiLayout*>(element)->GetPassCount(), p.passes);
    }
}

// Test names may not contain the spaces and punctuation of the titles, so the index is used.
// Inserting a case in the middle of the table therefore renames all those after it; appending
// leaves the existing names alone.
INSTANTIATE_TEST_SUITE_P(Cases, GuiTableLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::to_string(info.index); });

} // namespace
