// The font list of the OpenGL renderer on a headless Mesa context: indices,
// selection, unloading and the display lists they free.

#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace Fm3;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

// A renderer with the system font (font 0) made of 95 real display lists, as
// the owner of the context adds it.
class OpenGLRendererFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        surface = TestSurface::Create(GlTarget::Pbuffer, 32, 32);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        renderer = std::make_unique<TestGlRenderer>(32, 32);
        renderer->InitializeState();
        // The system font has to be added first, because a font's index is its place in the list
        // and the tests count on loaded fonts starting at 1.
        ASSERT_EQ(AddFont(), 0);
    }

    void TearDown() override
    {
        // The renderer is null if SetUp stopped early. The lists are deleted while the context
        // still exists. One test has already deleted the fonts itself, so this call must also cope
        // with an empty list.
        if (renderer)
            renderer->DeleteTestFonts();
        renderer.reset();
        surface.reset();
    }

    int AddFont()
    {
        // Reserves 95 consecutive lists, one for each character from 32 to 126. They are empty but
        // already count as lists for glIsList, and they draw nothing. A result of 0 means that
        // none were reserved.
        const GLuint first = glGenLists(95);
        EXPECT_NE(first, 0u);
        return renderer->AddTestFont(first, 95);
    }

    // A font whose every character is one lit pixel at the raster
    // position, advancing two pixels.
    int AddDotFont()
    {
        const GLuint first = glGenLists(95);
        // The highest bit is the leftmost pixel, so 0x80 lights just that one. The row is padded
        // to four bytes to agree with the alignment set below.
        static const GLubyte dot[4] = {0x80, 0, 0, 0};
        // Has to precede the loop, since the bitmap is unpacked while the list is compiled, not
        // when it is called.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (GLuint i = 0; i < 95; ++i)
        {
            glNewList(first + i, GL_COMPILE);
            glBitmap(1, 1, 0.0f, 0.0f, 2.0f, 0.0f, dot);
            glEndList();
        }
        return renderer->AddTestFont(first, 95);
    }

    // The lit pixels of the frame, counted from the top-left corner.
    std::vector<std::pair<int, int>> LitPixels()
    {
        // Three bytes a pixel, of which only red is tested; white text on the black of Clear makes
        // that enough. The read starts with the bottom row, so row y becomes 31 - y. Pixels are
        // therefore listed bottom row first, and from left to right within a row.
        std::vector<unsigned char> rgb(32 * 32 * 3);
        renderer->ReadBackBuffer(rgb.data(), 0, 0, 32, 32);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (rgb[(y * 32 + x) * 3] > 128)
                    lit.emplace_back(x, 31 - y);
        return lit;
    }

    void Clear()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Declared before the renderer and so destroyed after it.
    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
};

using Pixels = std::vector<std::pair<int, int>>;
const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);

TEST_F(OpenGLRendererFonts, RecordsHoldTheListsAndTheirCharacterBase)
{
    const int font = AddFont();
    EXPECT_EQ(font, 1) << "the first loaded font follows the system font";
    const GlFontRecord& record = renderer->GetFontRecord(font);
    EXPECT_EQ(record.listCount, 95);
    // The base is shifted so that a character code can serve directly as an offset. With a first
    // list of 1000 the base is 968, and 'A', code 65, calls list 1033, the 34th of the font.
    EXPECT_EQ(record.listBase, record.firstList - 32u);
    EXPECT_EQ(glIsList(record.firstList), GL_TRUE);
}

TEST_F(OpenGLRendererFonts, SelectTakesOnlyIndicesOfTheList)
{
    AddFont();
    EXPECT_EQ(renderer->GetCurrentFont(), 0);
    // The list holds fonts 0 and 1, so 2 is the first index past its end. A refused selection
    // leaves the current font alone.
    for (int bad : {-1, 2, 100})
    {
        EXPECT_FALSE(renderer->SelectFont(bad)) << bad;
        EXPECT_EQ(renderer->GetCurrentFont(), 0);
    }
    EXPECT_TRUE(renderer->SelectFont(1));
    EXPECT_EQ(renderer->GetCurrentFont(), 1);
    EXPECT_TRUE(renderer->SelectFont(0));
    EXPECT_EQ(renderer->GetCurrentFont(), 0);

    // This index is within the list, so the refusal comes from the record having no lists.
    const int empty = renderer->AddTestFont(0, 0);
    EXPECT_FALSE(renderer->SelectFont(empty)) << "a record without lists";
}

TEST_F(OpenGLRendererFonts, UnloadKeepsTheSystemFontAndMovesLaterFontsDown)
{
    const std::uint32_t system = renderer->GetFontRecord(0).firstList;
    // Three requests that must change nothing: the system font, a negative index and an index just
    // past the end.
    renderer->UnloadFont(0);
    renderer->UnloadFont(-1);
    renderer->UnloadFont(1);
    ASSERT_EQ(renderer->GetFontCount(), 1);
    EXPECT_EQ(glIsList(system), GL_TRUE);

    AddFont();
    AddFont();
    const std::uint32_t first = renderer->GetFontRecord(1).firstList;
    const std::uint32_t second = renderer->GetFontRecord(2).firstList;
    ASSERT_TRUE(renderer->SelectFont(2));

    // Font 2 moves down to index 1 with its lists intact, while the current index is not adjusted
    // along with it.
    renderer->UnloadFont(1);
    EXPECT_EQ(renderer->GetFontCount(), 2);
    EXPECT_EQ(glIsList(first), GL_FALSE) << "the lists are deleted";
    EXPECT_EQ(renderer->GetFontRecord(1).firstList, second);
    EXPECT_EQ(renderer->GetCurrentFont(), 2) << "the current index stays, past the list now";

    // Needed because the current index still points past the list; falling back to font 0 is
    // checked for unloading the current index itself.
    ASSERT_TRUE(renderer->SelectFont(1));
    renderer->UnloadFont(1);
    EXPECT_EQ(renderer->GetCurrentFont(), 0) << "unloading the current font falls back to the system font";
    EXPECT_EQ(glIsList(second), GL_FALSE);
}

TEST_F(OpenGLRendererFonts, DeleteFreesEveryList)
{
    AddFont();
    const std::uint32_t system = renderer->GetFontRecord(0).firstList;
    const std::uint32_t loaded = renderer->GetFontRecord(1).firstList;
    // Unlike UnloadFont, this takes the system font as well.
    renderer->DeleteTestFonts();
    EXPECT_EQ(renderer->GetFontCount(), 0);
    EXPECT_EQ(glIsList(system), GL_FALSE);
    EXPECT_EQ(glIsList(loaded), GL_FALSE);
}

TEST_F(OpenGLRendererFonts, TextStartsOnTheTopRowAtItsPixel)
{
    ASSERT_TRUE(renderer->SelectFont(AddDotFont()));
    Clear();
    // 'A' lights column 0 and advances by two pixels, so 'B' lights column 2. The coordinates
    // count from the top-left corner.
    renderer->DrawText(0, 0, white, "AB");
    EXPECT_EQ(LitPixels(), (Pixels{{0, 0}, {2, 0}}));

    Clear();
    renderer->DrawText(5, 7, white, "C");
    EXPECT_EQ(LitPixels(), (Pixels{{5, 7}}));
}

TEST_F(OpenGLRendererFonts, CharactersOutsideTheFontDrawNothing)
{
    const int dots = AddDotFont();
    // If the ranges adjoin, code 127 without a range check would call the first list of this
    // second font and light a pixel.
    AddDotFont(); // lists right after the first font's
    ASSERT_TRUE(renderer->SelectFont(dots));
    Clear();
    // 0x7f and 0x1f lie just outside the range 32 to 126. 0x80 and 0xff are negative where char is
    // signed, so they test the conversion as well.
    renderer->DrawText(0, 0, white, "\x7f\x1f\x80\xff\x01");
    EXPECT_TRUE(LitPixels().empty());

    Clear();
    // The literal is split because a hex escape takes in every hex digit that follows, and A and B
    // are hex digits. Skipped characters do not advance the position, so B still lands on column
    // 2.
    renderer->DrawText(0, 0, white, "\x01" "A\x7f" "B");
    EXPECT_EQ(LitPixels(), (Pixels{{0, 0}, {2, 0}}));
}

TEST_F(OpenGLRendererFonts, CurrentIndexPastTheListDrawsWithTheLastFont)
{
    AddFont();
    const int dots = AddDotFont();
    ASSERT_TRUE(renderer->SelectFont(dots));
    // Leaves fonts 0 and 1 with the current index at 2. The dot font is now the last one, and as
    // the other font's lists are empty, a lit pixel shows that it was used.
    renderer->UnloadFont(1);
    ASSERT_EQ(renderer->GetCurrentFont(), 2);
    Clear();
    renderer->DrawText(0, 0, white, "A");
    EXPECT_EQ(LitPixels(), (Pixels{{0, 0}}));
}

TEST_F(OpenGLRendererFonts, TextLeavesTheStateAsItWas)
{
    ASSERT_TRUE(renderer->SelectFont(AddDotFont()));
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // Any value other than the default 0 will do, so that a reset can be told from a restore.
    glListBase(7);
    float projection[16], modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);

    renderer->DrawText(3, 3, white, "text");

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint base = 0;
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 7);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(after[i], projection[i]) << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(after[i], modelView[i]) << i;

    // The second pass starts with the states off, which catches drawing code that switches them
    // back on without looking at how they were.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    renderer->DrawText(3, 3, white, "text");
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

} // namespace
