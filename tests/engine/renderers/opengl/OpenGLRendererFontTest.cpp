// The font list of the OpenGL renderer on a headless Mesa context: indices,
// selection, unloading and the display lists they free.

#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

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
        ASSERT_EQ(AddFont(), 0);
    }

    void TearDown() override
    {
        if (renderer)
            renderer->DeleteTestFonts();
        renderer.reset();
        surface.reset();
    }

    int AddFont()
    {
        const GLuint first = glGenLists(95);
        EXPECT_NE(first, 0u);
        return renderer->AddTestFont(first, 95);
    }

    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
};

TEST_F(OpenGLRendererFonts, RecordsHoldTheListsAndTheirCharacterBase)
{
    const int font = AddFont();
    EXPECT_EQ(font, 1) << "the first loaded font follows the system font";
    const GlFontRecord& record = renderer->GetFontRecord(font);
    EXPECT_EQ(record.listCount, 95);
    EXPECT_EQ(record.listBase, record.firstList - 32u);
    EXPECT_EQ(glIsList(record.firstList), GL_TRUE);
}

TEST_F(OpenGLRendererFonts, SelectTakesOnlyIndicesOfTheList)
{
    AddFont();
    EXPECT_EQ(renderer->GetCurrentFont(), 0);
    for (int bad : {-1, 2, 100})
    {
        EXPECT_FALSE(renderer->SelectFont(bad)) << bad;
        EXPECT_EQ(renderer->GetCurrentFont(), 0);
    }
    EXPECT_TRUE(renderer->SelectFont(1));
    EXPECT_EQ(renderer->GetCurrentFont(), 1);
    EXPECT_TRUE(renderer->SelectFont(0));
    EXPECT_EQ(renderer->GetCurrentFont(), 0);

    const int empty = renderer->AddTestFont(0, 0);
    EXPECT_FALSE(renderer->SelectFont(empty)) << "a record without lists";
}

TEST_F(OpenGLRendererFonts, UnloadKeepsTheSystemFontAndMovesLaterFontsDown)
{
    const std::uint32_t system = renderer->GetFontRecord(0).firstList;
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

    renderer->UnloadFont(1);
    EXPECT_EQ(renderer->GetFontCount(), 2);
    EXPECT_EQ(glIsList(first), GL_FALSE) << "the lists are deleted";
    EXPECT_EQ(renderer->GetFontRecord(1).firstList, second);
    EXPECT_EQ(renderer->GetCurrentFont(), 2) << "the current index stays, past the list now";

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
    renderer->DeleteTestFonts();
    EXPECT_EQ(renderer->GetFontCount(), 0);
    EXPECT_EQ(glIsList(system), GL_FALSE);
    EXPECT_EQ(glIsList(loaded), GL_FALSE);
}

} // namespace
