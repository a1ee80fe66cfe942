#include "compat/sdl/BitmapFont.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Fm3;

TEST(BitmapFont, EveryPrintableCharacterHasAGlyphOfItsOwn)
{
    std::set<std::string> seen;
    for (int c = BitmapFont::FirstCharacter; c <= BitmapFont::LastCharacter; ++c)
    {
        std::string bits;
        for (int row = 0; row < BitmapFont::GlyphRows; ++row)
            for (int column = 0; column < BitmapFont::GlyphColumns; ++column)
                bits += BitmapFont::IsPixelSet(static_cast<char>(c), column, row) ? '#' : '.';
        const bool blank = bits.find('#') == std::string::npos;
        EXPECT_EQ(blank, c == ' ') << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(bits).second) << "the same glyph as another: " << static_cast<char>(c);
    }
    // Outside the glyph and the characters, nothing.
    EXPECT_FALSE(BitmapFont::IsPixelSet('I', -1, 0));
    EXPECT_FALSE(BitmapFont::IsPixelSet('I', 5, 0));
    EXPECT_FALSE(BitmapFont::IsPixelSet('I', 0, 7));
    EXPECT_FALSE(BitmapFont::IsPixelSet('\x7f', 2, 3));
    EXPECT_FALSE(BitmapFont::IsPixelSet('\t', 2, 3));
}

TEST(BitmapFont, SizesAndWrapping)
{
    EXPECT_EQ(BitmapFont::GetCellWidth(BitmapFont::Small), 6);
    EXPECT_EQ(BitmapFont::GetCellWidth(BitmapFont::Large), 12);
    EXPECT_EQ(BitmapFont::GetTextWidth("Continue", BitmapFont::Large), 96);

    struct Case
    {
        const char* text;
        int width; // 6 pixels a character
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"The game is waiting for you.", 60, {"The game", "is waiting", "for you."}},
        {"fits", 60, {"fits"}},
        {"abcdefghijklmnop", 36, {"abcdef", "ghijkl", "mnop"}},
        {"two\nlines", 60, {"two", "lines"}},
        {"  spaced   out  ", 60, {"spaced out"}},
        {"", 60, {}},
        {"narrow", 1, {"n", "a", "r", "r", "o", "w"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitmapFont::Wrap(c.text, c.width, BitmapFont::Small), c.lines) << c.text;
}
