// The GUI system's default font: made as it starts from the sheets of
// "arialblack" under "gui/fonts/", its glyph textures bound on the running
// renderer on request, deleted with the system.

#include "engine/gui/font/FontTestSupport.h"
#include "engine/gui/system/GuiSystemTestSupport.h"
#include "engine/services/image/ImageTestSupport.h"

#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <algorithm>

using namespace Fm3;

namespace
{

using FontTest = GuiSystemTests::GuiSystemFixture;

TEST_F(FontTest, TheDefaultFontIsReadAsTheSystemStartsAndItsTexturesBoundOnRequest)
{
    // Only the first sheet's dots picture exists.
    const FontTesting::DotsPicture picture = FontTesting::SheetOfWidths(16, 6, [](int) { return 8; });
    const ImageTesting::Bytes png = ImageTesting::WritePng(picture.width, picture.height, 3, picture.pixels);
    files->files["gui/fonts/pf_arialblack1_dots.PNG"] = std::string(png.begin(), png.end());
    Start("<dialog id=\"main\"/>");
    GuiFontSet* font = gui->GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->GetSize(), 0.035f);
    ASSERT_EQ(font->GetFontQuantity(), 3);
    EXPECT_EQ(font->GetFont(0)->GetLetterQuantity(), 96);
    EXPECT_EQ(font->GetFont(1)->GetLetterQuantity(), 0);
    EXPECT_EQ(font->GetFont(2)->GetLetterQuantity(), 0);
    EXPECT_TRUE(font->FindFont(65) == font->GetFont(0));
    EXPECT_EQ(font->FindFont(8364), nullptr);
    for (const char* sheet : {"arialblack1", "arialblack2", "arialblack3"})
    {
        const std::string dots = std::string("gui/fonts/pf_") + sheet + "_dots.PNG";
        EXPECT_NE(std::find(files->loads.begin(), files->loads.end(), dots), files->loads.end()) << dots;
    }
    // The glyph textures are left to the texture manager until asked for.
    EXPECT_EQ(renderer.GetTextureManager()->GetEntrySlotCount(), 0);
    gui->PrepareFontTextures();
    ASSERT_EQ(renderer.GetTextureManager()->GetEntrySlotCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        Texture* texture = renderer.GetTextureManager()->GetEntry(i)->texture;
        EXPECT_EQ(texture, font->GetFont(i)->GetTexture().Get());
        auto* definition = dynamic_cast<FileImageDefinition*>(texture->GetImage().Get());
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(std::string(definition->GetImageFile().GetText()),
                  "gui/fonts/pf_arialblack" + std::to_string(i + 1) + ".dds");
    }
    // Binding again adds nothing.
    gui->PrepareFontTextures();
    EXPECT_EQ(renderer.GetTextureManager()->GetEntrySlotCount(), 3);
}

TEST_F(FontTest, WithoutFontPicturesTheDefaultFontHasNoLetters)
{
    Start("<dialog id=\"main\"/>");
    GuiFontSet* font = gui->GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FindFont(65), nullptr);
    EXPECT_EQ(font->GetTextWidth(u"text", 0, 0), 0.0f);
    GuiTextLines lines;
    EXPECT_FLOAT_EQ(font->LayoutText(u"two words", 1.0f, lines), 0.035f);
    EXPECT_EQ(lines.GetQuantity(), 1);
}

} // namespace
