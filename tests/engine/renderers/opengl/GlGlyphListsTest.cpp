// The glyph display lists against the glyphs of the bitmap font, drawn on a
// headless Mesa context.

#include "RenderHarness.h"

#include "engine/renderers/opengl/GlGlyphLists.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using namespace Fm3;

namespace
{

using Pixels = std::set<std::pair<int, int>>;

// The surface, the projection and the readback share this side length, which keeps one unit of the
// projection equal to one pixel.
constexpr int Size = 64;

// The lit pixels of the frame, counted from the top-left corner.
Pixels LitPixels()
{
    std::vector<unsigned char> rgba(Size * Size * 4);
    // OpenGL returns the bottom row first, hence the flip below: row 0 of the buffer becomes y =
    // 63. A row is 64 * 4 bytes, so the default pack alignment adds no padding.
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Pixels lit;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (rgba[(y * Size + x) * 4] > 128)
                lit.emplace(x, Size - 1 - y);
    return lit;
}

// What the text must light with its bottom glyph row on row baseline (from
// the top), from the font's own pixels.
Pixels Expected(const char* text, BitmapFont::Size size, bool bold, int baseline)
{
    const int scale = BitmapFont::GetScale(size);
    const int rows = BitmapFont::GlyphRows * scale;
    // Bold draws each glyph a second time one pixel to the right, so its cells are one pixel
    // wider.
    const int advance = BitmapFont::GetCellWidth(size) + (bold ? 1 : 0);
    Pixels lit;
    int left = 0;
    for (const char* c = text; *c; ++c, left += advance)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < BitmapFont::GlyphColumns * scale; ++x)
                if (BitmapFont::IsPixelSet(*c, x / scale, y / scale))
                {
                    // The last glyph row, y = rows - 1, lands on the baseline itself and the rows
                    // before it go above. The set swallows pixels that the bold copy lights twice.
                    lit.emplace(left + x, baseline - (rows - 1 - y));
                    if (bold)
                        lit.emplace(left + x + 1, baseline - (rows - 1 - y));
                }
    return lit;
}

TEST(GlGlyphLists, ListsDrawTheFontsGlyphs)
{
    auto surface = FmTest::TestSurface::Create(GlTarget::Pbuffer, Size, Size);
    ASSERT_TRUE(surface);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The half-unit margins put whole coordinates on pixel centres, so rounding cannot move the
    // raster position to a neighbouring pixel.
    glOrtho(-0.5, Size - 0.5, -0.5, Size - 0.5, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    struct Case
    {
        BitmapFont::Size size;
        bool bold;
    };
    for (const Case& c : {Case{BitmapFont::Small, false}, Case{BitmapFont::Large, false},
                          Case{BitmapFont::Small, true}, Case{BitmapFont::Large, true}})
    {
        SCOPED_TRACE(std::string(c.size == BitmapFont::Large ? "large" : "small") + (c.bold ? " bold" : ""));
        const GLuint first = glGenLists(GlGlyphLists::ListCount);
        GlGlyphLists::Build(first, c.size, c.bold);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "the unpack state is restored";

        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The colour must be set before glRasterPos2i, which latches the current colour for the
        // bitmaps that follow.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const int baseline = 40;
        // Window rows count from the bottom: row 40 from the top is 63 - 40 = 23.
        glRasterPos2i(0, Size - 1 - baseline);
        // The base is shifted so that a character code picks its list directly: 'F' is 70 and
        // calls list first + 38.
        glListBase(first - 32);
        const char text[] = "Fm1 #";
        glCallLists(5, GL_UNSIGNED_BYTE, text);
        EXPECT_EQ(LitPixels(), Expected(text, c.size, c.bold, baseline));
        // Two empty sets would compare equal, so this makes sure that something was drawn.
        EXPECT_FALSE(LitPixels().empty());
        glDeleteLists(first, GlGlyphLists::ListCount);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlGlyphLists, HeightPicksTheNearestSize)
{
    // Negative heights count by their magnitude, and the choice changes between 15 and 16.
    const std::pair<int, BitmapFont::Size> cases[] = {
        {0, BitmapFont::Small},   {10, BitmapFont::Small},  {-12, BitmapFont::Small}, {15, BitmapFont::Small},
        {16, BitmapFont::Large},  {-20, BitmapFont::Large}, {48, BitmapFont::Large},
    };
    for (const auto& [height, size] : cases)
        EXPECT_EQ(GlGlyphLists::NearestSize(height), size) << height;
}

} // namespace
