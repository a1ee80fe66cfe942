// The font set over sheets made in memory: substitution, measuring and line
// breaking. The sheets' letters are 32 pixels high like their cells, so with
// the size 32 a letter's width in pixels is its width in GUI units (no window:
// aspect ratio 1).

#include "engine/gui/element/ElementTestSupport.h"
#include "engine/gui/font/FontTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

constexpr float Size = 32.0f;

// Codes 32-127 every letter 10 wide; 160-255 15 wide.
std::unique_ptr<GuiFontSet> EvenFont()
{
    auto set = std::make_unique<GuiFontSet>(Size);
    set->AddFont(FontTesting::SheetFont(32, [](int) { return 10; }));
    set->AddFont(FontTesting::SheetFont(160, [](int) { return 15; }));
    // The euro sign, 8364, is drawn as the letter at 160 and so counts as 15 wide, not 10.
    set->AddCharMapping(8364, 160);
    return set;
}

// Turns each UTF-16 unit from 0x80 up into one '?', so the result is as long as the text and can
// be compared and printed as a plain string.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::vector<std::string> Lines(const GuiTextLines& lines)
{
    std::vector<std::string> out;
    for (int i = 0; i < lines.GetQuantity(); ++i)
        out.push_back(Narrow(lines[i]));
    return out;
}

TEST(GuiFontSetLayout, BreaksParagraphsAndWordsForTheWidth)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        float maxWidth;
        std::vector<std::string> lines; // '?' for a character beyond ASCII
    };
    // A letter or blank is 10 wide. "hello world" has 11 of them, 110, so a limit of 109 splits
    // it. At 50, "abcdefg" is cut after five letters, and "fg hi" is again exactly 50. In the
    // backslash case "a " gives 20 and "b c" 30, which just fits; counting the "d" as well would
    // make 60. Two euro signs, a blank and "a" come to 15 + 15 + 10 + 10 = 50, one more than the
    // limit of 49.
    const Case cases[] = {
        {"two breaks in a row give no empty line", u"one<br/><br/>two", 1000, {"one", "two"}},
        {"a break at the start or end gives no line", u"<br/>one<br/>", 1000, {"one"}},
        {"leading blanks and tabs are dropped", u"  \t one<br/>   two", 1000, {"one", "two"}},
        {"two blanks between fitting words are kept", u"ab  cd", 1000, {"ab  cd"}},
        {"trailing blanks give no word", u"ab   ", 1000, {"ab"}},
        {"a width equal to the limit fits", u"hello world", 110, {"hello world"}},
        {"a word that does not fit starts a line", u"hello world", 109, {"hello", "world"}},
        {"narrower than a character: one character a line, a line a later word",
         u"abcd ef gh",
         5,
         {"a", "b", "c", "d", "ef", "gh"}},
        {"the first word's last piece takes later words", u"abcdefg hi", 50, {"abcde", "fg hi"}},
        {"a later word wider than the limit stays whole", u"ab cdefgh", 30, {"ab", "cdefgh"}},
        {"a word in backslashes is measured without them, up to the second",
         u"a \\b c\\d e",
         50,
         {"a \\b c\\d", "e"}},
        {"the width of a substituted character", u"\u20AC\u20AC a", 49, {"??", "a"}},
        {"nothing", u"", 100, {}},
        {"blanks only", u"   ", 100, {}},
    };
    std::unique_ptr<GuiFontSet> font = EvenFont();
    for (const Case& c : cases)
    {
        GuiTextLines lines;
        const float height = font->LayoutText(c.text, c.maxWidth, lines);
        const std::vector<std::string>& expected = c.lines;
        EXPECT_EQ(Lines(lines), expected) << c.name;
        // A text that gives no lines still has the height of one line, 32.
        EXPECT_FLOAT_EQ(height, Size * static_cast<float>(expected.empty() ? 1 : expected.size())) << c.name;
    }
}

TEST(GuiFontSetLayout, ALaidOutListIsReusedWithoutLosingLines)
{
    std::unique_ptr<GuiFontSet> font = EvenFont();
    GuiTextLines lines;
    font->LayoutText(u"a long first line<br/>b", 1000, lines);
    // The lines already in the list count.
    EXPECT_FLOAT_EQ(font->LayoutText(u"c", 1000, lines), 3 * Size);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"a long first line", "b", "c"}));
    // After Clear the count starts at zero again. "x" takes the place of a much longer line, so
    // characters left over from that would show here.
    lines.Clear();
    font->LayoutText(u"x<br/>yy", 1000, lines);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"x", "yy"}));
}

TEST(GuiFontSetMeasure, TextWidthsFromAStartForACount)
{
    // Letter i of sheet 1 is 1 + i % 16 wide: 'A' (index 33) 2, 'B' 3 ... 'E' 6.
    GuiFontSet font(Size);
    font.AddFont(FontTesting::SheetFont(32, [](int i) { return 1 + i % 16; }));
    font.AddCharMapping(8230, 127);
    struct Case
    {
        int start, count;
        float width;
    };
    // A count of 0 means up to the end, a negative start counts from the end, and a negative count
    // leaves off that many characters: -3 starts at 'C', and a count of -2 gives "ABC", 9. Values
    // outside the text are cut to it. INT_MAX plus a start of 1 would not fit in an int, so the
    // count has to be limited before it is added.
    const Case cases[] = {
        {0, 0, 20},   {-3, 0, 4 + 5 + 6}, {1, 2, 3 + 4}, {0, -2, 2 + 3 + 4},          {3, 10, 5 + 6},
        {-10, 0, 20}, {7, 0, 0},          {2, 1, 4},     {1, INT_MAX, 3 + 4 + 5 + 6}, {-2, INT_MAX, 5 + 6},
        {0, -10, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(font.GetTextWidth(u"ABCDE", c.start, c.count), c.width) << c.start << " " << c.count;
    // Substituted: the ellipsis is letter 95, 16 wide; a code no sheet holds is 0.
    EXPECT_FLOAT_EQ(font.GetTextWidth(u"\u2026", 0, 0), 16);
    // GetCharWidth does not apply the mapping: the code that measured 16 as text gives 0 here.
    EXPECT_FLOAT_EQ(font.GetCharWidth(8230), 0);
    EXPECT_FLOAT_EQ(font.GetTextWidth(u"A\u4E00B", 0, 0), 5);
    EXPECT_EQ(font.FindFont(0x4E00), nullptr);
    // A window of 800 x 600 makes every width 3/4.
    ElementTests::WindowSystem window(800, 600);
    EXPECT_FLOAT_EQ(font.GetTextWidth(u"ABCDE", 0, 0), 15);
    // The height stays 32 under the window; the aspect ratio does not touch it.
    EXPECT_FLOAT_EQ(font.GetFont(0)->GetCharHeight(65), Size);
}

TEST(GuiFontSetMeasure, TypographicCharactersAreSubstitutedOnce)
{
    GuiFontSet font(String("none"), 0.035f, nullptr);
    EXPECT_EQ(font.GetFontQuantity(), 3);
    EXPECT_EQ(font.GetCharMappingQuantity(), 17);
    struct Case
    {
        int from, to;
    };
    // 8364 maps to 160 and 160 to 32, yet 8364 must give 160: the result of one mapping is not
    // looked up again. 65 and 32 have no mapping and come back unchanged.
    const Case cases[] = {{8364, 160}, {160, 32},  {65, 65},   {8230, 127}, {8211, 45},
                          {8217, 180}, {8220, 34}, {8222, 34}, {268, 256},  {382, 259},
                          {353, 261},  {273, 263}, {263, 265}, {32, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(font.MapChar(c.from), c.to) << c.from;
    // The sheets hold 32-127, 160-255 and 256-351 once their pictures are read.
    EXPECT_EQ(font.GetFont(0)->GetFirstCode(), 32);
    EXPECT_EQ(font.GetFont(1)->GetFirstCode(), 160);
    EXPECT_EQ(font.GetFont(2)->GetFirstCode(), 256);
}

TEST(GuiFontSetMeasure, FindFontGivesTheFirstSheetHoldingTheCode)
{
    std::unique_ptr<GuiFontSet> font = EvenFont();
    int index = -1;
    EXPECT_EQ(font->FindFont(65, &index), font->GetFont(0));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(font->FindFont(255, &index), font->GetFont(1));
    EXPECT_EQ(index, 1);
    // Reset first, so that the check below shows that a failed search leaves the index alone. 128
    // lies in the gap between the sheets, which hold 32-127 and 160-255.
    index = -1;
    EXPECT_EQ(font->FindFont(128, &index), nullptr);
    EXPECT_EQ(index, -1);
}

} // namespace
