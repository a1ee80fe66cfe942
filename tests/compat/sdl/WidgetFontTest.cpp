#include "compat/sdl/WidgetFont.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Text drawn in black on white by a software renderer: the rows that hold
// ink, as counts of dark pixels per row.
std::vector<int> InkPerRow(const std::string& text, WidgetFont::Size size, int width, int height)
{
    std::vector<int> ink(static_cast<std::size_t>(height), 0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return ink;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer)
    {
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        WidgetFont::Draw(renderer, 2, 0, text, size);
        SDL_RenderPresent(renderer);
        const auto* pixels = static_cast<const Uint32*>(surface->pixels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ink[static_cast<std::size_t>(y)] += (pixels[y * surface->pitch / 4 + x] & 0xFF) < 128;
        SDL_DestroyRenderer(renderer);
    }
    SDL_FreeSurface(surface);
    return ink;
}

int InkBetween(const std::vector<int>& ink, int first, int last)
{
    int sum = 0;
    for (int y = first; y < last && y < static_cast<int>(ink.size()); ++y)
        sum += ink[static_cast<std::size_t>(y)];
    return sum;
}

} // namespace

TEST(WidgetFont, TheFontIsInstalledAndHasItsSizes)
{
    ASSERT_TRUE(WidgetFont::IsAvailable()) << WidgetFont::FontPath << " (scripts/deps installs fonts-dejavu-core)";
    for (WidgetFont::Size size : {WidgetFont::Small, WidgetFont::Large})
    {
        EXPECT_GE(WidgetFont::GetLineHeight(size), WidgetFont::GetAscent(size) + WidgetFont::GetDescent(size));
        EXPECT_GT(WidgetFont::GetDescent(size), 1);
    }
    EXPECT_GT(WidgetFont::GetLineHeight(WidgetFont::Large), WidgetFont::GetLineHeight(WidgetFont::Small));
}

// Letters with descenders go below the baseline, the others do not; the
// bitmap font drew "g" like "9".
TEST(WidgetFont, DescendersReachBelowTheBaseline)
{
    ASSERT_TRUE(WidgetFont::IsAvailable());
    const struct
    {
        char32_t character;
        bool descends;
    } cases[] = {{U'g', true}, {U'p', true}, {U'y', true}, {U'j', true}, {U'9', false}, {U'S', false}, {U'a', false}};
    for (const auto& c : cases)
    {
        std::vector<unsigned char> coverage;
        int width = 0, rows = 0, left = 0, top = 0;
        ASSERT_TRUE(WidgetFont::GetGlyph(c.character, WidgetFont::Small, coverage, width, rows, left, top));
        EXPECT_EQ(rows - top > 1, c.descends) << static_cast<char>(c.character) << " top " << top << " rows " << rows;
    }
    // Drawn: ink below the baseline for "Settings", none for "Settin".
    const int ascent = WidgetFont::GetAscent(WidgetFont::Small);
    const int height = WidgetFont::GetLineHeight(WidgetFont::Small) + 2;
    EXPECT_GT(InkBetween(InkPerRow("Settings", WidgetFont::Small, 80, height), ascent + 1, height), 2);
    EXPECT_EQ(InkBetween(InkPerRow("Settin", WidgetFont::Small, 80, height), ascent + 1, height), 0);
    EXPECT_GT(InkBetween(InkPerRow("Settin", WidgetFont::Small, 80, height), 0, ascent + 1), 20);
}

// Every Latin-1 letter has its own glyph: an umlaut is its letter with dots
// above it, given as UTF-8 or as a Latin-1 byte.
TEST(WidgetFont, Latin1AndBeyondFromUtf8)
{
    ASSERT_TRUE(WidgetFont::IsAvailable());
    for (char32_t c = 0xA1; c <= 0xFF; ++c)
    {
        std::vector<unsigned char> coverage;
        int width = 0, rows = 0, left = 0, top = 0;
        EXPECT_TRUE(WidgetFont::GetGlyph(c, WidgetFont::Small, coverage, width, rows, left, top)) << std::hex << static_cast<unsigned>(c);
    }
    std::vector<unsigned char> plain, umlaut;
    int width = 0, rows = 0, left = 0, plainTop = 0, umlautTop = 0;
    ASSERT_TRUE(WidgetFont::GetGlyph(U'U', WidgetFont::Large, plain, width, rows, left, plainTop));
    ASSERT_TRUE(WidgetFont::GetGlyph(U'\u00DC', WidgetFont::Large, umlaut, width, rows, left, umlautTop));
    EXPECT_GT(umlautTop, plainTop + 1);

    const std::string utf8 = "\xC3\x9C" "berpr\xC3\xBC" "fe Version";
    const std::string latin1 = "\xDC" "berpr\xFC" "fe Version";
    EXPECT_EQ(WidgetFont::GetTextWidth(utf8, WidgetFont::Small), WidgetFont::GetTextWidth(latin1, WidgetFont::Small));
    EXPECT_GT(WidgetFont::GetTextWidth(utf8, WidgetFont::Small), WidgetFont::GetTextWidth("berprfe Version",
                                                                                          WidgetFont::Small));
    // Beyond Latin-1: the euro sign.
    EXPECT_GT(WidgetFont::GetTextWidth("\xE2\x82\xAC", WidgetFont::Small), 3);
}

TEST(WidgetFont, WrapsBetweenWordsByTheirWidth)
{
    ASSERT_TRUE(WidgetFont::IsAvailable());
    const WidgetFont::Size size = WidgetFont::Small;
    const int twoWords = WidgetFont::GetTextWidth("The game", size);
    struct Case
    {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"The game is waiting", twoWords, {"The game", "is waiting"}},
        {"two\nlines", 200, {"two", "lines"}},
        {"  spaced   out  ", 200, {"spaced out"}},
        {"", 200, {}},
        {"\xC3\x9C" "ber", 1, {"\xC3\x9C", "b", "e", "r"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidgetFont::Wrap(c.text, c.width, size), c.lines) << c.text;
    for (const std::string& line : WidgetFont::Wrap("Choose each setting. They take effect at the next start.", 120, size))
        EXPECT_LE(WidgetFont::GetTextWidth(line, size), 120) << line;
}
