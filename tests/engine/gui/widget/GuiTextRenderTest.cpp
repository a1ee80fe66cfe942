// The text element drawn by the OpenGL renderer on the headless targets: a
// text changed into the same glyph arrays is drawn changed, because the
// arrays are never kept in buffer objects.

#include "tests/engine/gui/widget/TextTestSupport.h"

#include "RenderHarness.h"
#include "engine/renderers/opengl/TestGlRenderer.h"

#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <gtest/gtest.h>

namespace TextTests
{
namespace
{

using Fm3::GlTarget;
using FmTest::Rgba;

constexpr int Side = 64;

class TextOnTarget : public TextFixture, public testing::WithParamInterface<GlTarget>
{
};

// A glyph array that a renderer put into a buffer object holds a binding.
bool InBufferObject(const SheetMesh& sheet)
{
    return sheet.vertices->GetRendererBindings().GetQuantity() > 0 ||
           sheet.indices->GetRendererBindings().GetQuantity() > 0 ||
           sheet.uvs->GetRendererBindings().GetQuantity() > 0;
}

TEST_P(TextOnTarget, AChangedTextIsDrawnChangedFromTheSameArrays)
{
    auto surface = FmTest::TestSurface::Create(GetParam(), Side, Side);
    ASSERT_TRUE(surface);
    Fm3::LoadGlExtensions();
    FmTest::TestGlRenderer gl(Side, Side);
    gl.InitializeState();
    gl.SetBackgroundColor(Fm3::ColorRGB(0.0f, 0.0f, 0.0f));
    system.width = Side;
    system.height = Side;
    system.renderer = &gl;

    // At scale 4 on 64 pixels a letter is 4 pixels wide and 12 high, 2
    // pixels below its line's top; a line is 16 pixels high.
    Start(R"(<p id="t" color="ff0000" scale="4"/>)");
    texts->texts["t"] = u"ab";
    Fm3::GuiText* text = Make("t");
    ASSERT_NE(text, nullptr);
    gui->GetSceneRoot()->AttachChild(text->GetNode());
    auto frame = [&] {
        gui->Update(0.0);
        gl.ClearBuffers();
        gui->Draw();
        return surface->ReadColourBuffer();
    };
    const Rgba red{255, 0, 0, 255};
    const Rgba black{0, 0, 0, 255};

    const SheetMesh before = Sheet(*text, "text0");
    ASSERT_TRUE(before);
    FmTest::Image image = frame();
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 8, red));  // a
    EXPECT_TRUE(FmTest::PixelIs(image, 5, 8, red));  // b beside it
    EXPECT_TRUE(FmTest::PixelIs(image, 9, 8, black));
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 24, black));
    EXPECT_FALSE(InBufferObject(before));

    // The same glyph count: b moves to a second line in the same arrays.
    text->SetText(u"a<br/>b", true);
    const SheetMesh after = Sheet(*text, "text0");
    ASSERT_EQ(after.vertices, before.vertices);
    ASSERT_EQ(after.indices, before.indices);
    ASSERT_EQ(after.uvs, before.uvs);
    image = frame();
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 8, red));
    EXPECT_TRUE(FmTest::PixelIs(image, 5, 8, black));
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 24, red));
    EXPECT_FALSE(InBufferObject(after));

    // Fewer glyphs: the lowered quantities are drawn.
    text->SetText(u"b", true);
    image = frame();
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 8, red));
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 24, black));
    EXPECT_FALSE(InBufferObject(Sheet(*text, "text0")));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    made.reset();
    gui.reset();
    system.renderer = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Headless, TextOnTarget, testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const testing::TestParamInfo<GlTarget>& info) {
                             return std::string(FmTest::TargetName(info.param));
                         });

} // namespace
} // namespace TextTests
