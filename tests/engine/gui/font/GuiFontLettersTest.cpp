// The letter boxes of a sheet read from generated dots pictures (PNG files
// through the file access): the grid, the three dots of a cell in grey and in
// colour, the cells whose dots are wrong, and sheets too small for a cell.

#include "engine/gui/font/FontTestSupport.h"
#include "engine/services/image/ImageTestSupport.h"

#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace Fm3;
using FontTesting::DotsPicture;
using FontTesting::Rgb;

namespace
{

struct Box
{
    int x, y, width, height, baseline;
};

bool operator==(const Box& a, const GuiLetter& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.baseline == b.baseline;
}

std::string Describe(const GuiLetter& l)
{
    return "x " + std::to_string(l.x) + " y " + std::to_string(l.y) + " width " + std::to_string(l.width) +
           " height " + std::to_string(l.height) + " baseline " + std::to_string(l.baseline);
}

int Count(LineCapture& log, const std::string& text)
{
    const std::vector<std::string> lines = log.Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& line)
                                          { return line.find(text) != std::string::npos; }));
}

// The sheet "test1" of a dots picture stored as a PNG file.
class SheetFile
{
public:
    explicit SheetFile(const DotsPicture& picture)
    {
        files.Add("gui/fonts/pf_test1_dots.PNG",
                  ImageTesting::WritePng(picture.width, picture.height, 3, picture.pixels));
    }

    std::unique_ptr<GuiFont> Read() { return std::make_unique<GuiFont>(String("test1"), 16, 6, 32, &files); }

    ImageTesting::MemoryFileIO files;
};

TEST(GuiFontLetters, TheGridOfTheDotsPicture)
{
    struct Case
    {
        int width, height;
        int cellWidth, cellHeight, letters;
    };
    const Case cases[] = {
        {256, 192, 16, 32, 96},
        {250, 192, 15, 32, 96},
        {16, 6, 1, 1, 96},
        // Fewer pixels than cells across or down: no letters, as without a
        // picture.
        {15, 192, 0, 32, 0},
        {256, 5, 16, 0, 0},
    };
    for (const Case& c : cases)
    {
        SheetFile sheet{DotsPicture(c.width, c.height)};
        LineCapture log;
        std::unique_ptr<GuiFont> font = sheet.Read();
        const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(font->GetPictureWidth(), c.width) << at;
        EXPECT_EQ(font->GetPictureHeight(), c.height) << at;
        EXPECT_EQ(font->GetCellWidth(), c.cellWidth) << at;
        EXPECT_EQ(font->GetCellHeight(), c.cellHeight) << at;
        EXPECT_EQ(font->GetLetterQuantity(), c.letters) << at;
        // Every cell of a blank picture is reported.
        EXPECT_EQ(Count(log, "illegal number of points (0)"), c.letters) << at;
        if (c.letters > 0)
            continue;
        // Nothing is measured, and nothing divides by the empty cell.
        GuiFontSet set(0.035f);
        set.AddFont(font.release());
        EXPECT_FALSE(set.GetFont(0)->HasLetter(65)) << at;
        EXPECT_EQ(set.FindFont(65), nullptr) << at;
        EXPECT_EQ(set.GetCharWidth(65), 0.0f) << at;
        EXPECT_EQ(set.GetFont(0)->GetLetterWidth(0), 0.0f) << at;
        EXPECT_EQ(set.GetFont(0)->GetLetterHeight(0), 0.0f) << at;
        EXPECT_EQ(set.GetBaseline(), 0.0f) << at;
        float uv0[2] = {-1, -1};
        float uv1[2] = {-1, -1};
        float baseline = -1;
        EXPECT_FALSE(set.GetFont(0)->GetLetterUV(0, uv0, uv1, baseline)) << at;
        EXPECT_EQ(uv0[0], -1.0f) << at;
    }
}

TEST(GuiFontLetters, TheColumnsBeyondTheLastWholeCellAreNeverScanned)
{
    // 250 pixels make cells 15 wide: the grid ends at column 240, and dots
    // in every row of the last 10 columns belong to no cell.
    DotsPicture picture(250, 192);
    for (int x = 240; x < 250; ++x)
    {
        for (int y = 0; y < 192; ++y)
            picture.Dot(x, y);
    }
    SheetFile sheet(picture);
    LineCapture log;
    std::unique_ptr<GuiFont> font = sheet.Read();
    ASSERT_EQ(font->GetCellWidth(), 15);
    EXPECT_EQ(Count(log, "illegal number of points (0)"), 96);
    // The last cell of each row keeps the default box.
    EXPECT_TRUE((Box{225, 0, 7, 32, 16}) == font->GetLetter(15)) << Describe(font->GetLetter(15));
}

TEST(GuiFontLetters, AMissingPictureGivesASheetWithoutLettersButWithItsGlyphTexture)
{
    ImageTesting::MemoryFileIO files;
    GuiFont font(String("arialblack2"), 16, 6, 160, &files);
    EXPECT_EQ(font.GetLetterQuantity(), 0);
    EXPECT_FALSE(font.HasLetter(160));
    Pointer<Texture> texture = font.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetName().GetText()), "fontTex");
    EXPECT_EQ(texture->GetApplyMode(), 2);
    auto* definition = dynamic_cast<FileImageDefinition*>(texture->GetImage().Get());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(std::string(definition->GetImageFile().GetText()), "gui/fonts/pf_arialblack2.dds");
    EXPECT_EQ(definition->GetAlphaFile().GetLength(), 0);
}

TEST(GuiFontLetters, ThreeGreyDotsMarkTheBoxAndTheBaseline)
{
    struct Case
    {
        const char* name;
        // Dots in the cell beside the three at (2, 3), (2, 20), (9, 24).
        std::vector<std::pair<int, int>> extra;
        bool withThree;
        int points; // 3 when nothing is logged
        Box box;    // in the cell
    };
    const Case cases[] = {
        {"three dots", {}, true, 3, {2, 3, 8, 22, 17}},
        {"a dot in a later column is never scanned", {{12, 5}, {12, 30}}, true, 3, {2, 3, 8, 22, 17}},
        {"a dot below the third", {{9, 28}}, true, 4, {2, 3, 8, 22, 17}},
        {"no dots: the left half at full height", {}, false, 0, {0, 0, 8, 32, 16}},
        {"one dot", {{5, 6}}, false, 1, {5, 6, 8, 32, 16}},
    };
    for (const Case& c : cases)
    {
        // The cell in row 1, column 2 of a 256 x 192 sheet starts at (32, 32).
        DotsPicture picture(256, 192);
        if (c.withThree)
        {
            picture.Dot(32 + 2, 32 + 3);
            picture.Dot(32 + 2, 32 + 20);
            picture.Dot(32 + 9, 32 + 24);
        }
        for (const auto& [x, y] : c.extra)
            picture.Dot(32 + x, 32 + y);
        SheetFile sheet(picture);
        LineCapture log;
        std::unique_ptr<GuiFont> font = sheet.Read();
        ASSERT_EQ(font->GetLetterQuantity(), 96) << c.name;
        const Box box{c.box.x + 32, c.box.y + 32, c.box.width, c.box.height, c.box.baseline};
        EXPECT_TRUE(box == font->GetLetter(18)) << c.name << ": " << Describe(font->GetLetter(18));
        const std::string illegal =
            "illegal number of points (" + std::to_string(c.points) + ") found for letter (18=0x12)";
        EXPECT_EQ(Count(log, illegal), c.points == 3 ? 0 : 1) << c.name;
        EXPECT_EQ(Count(log, "using colored dots"), 0) << c.name;
    }
}

TEST(GuiFontLetters, ColouredDotsAreToldApartByColourOnceTheFirstColouredCellIsRead)
{
    const Rgb colours[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    DotsPicture picture(256, 192);
    for (int cell = 0; cell < 3; ++cell)
    {
        const int x = cell * 16;
        picture.Dot(x + 2, 3, colours[0]);
        picture.Dot(x + 2, 20, colours[1]);
        picture.Dot(x + 9, 24, colours[2]);
    }
    // Cell 2 has grey dots before the coloured ones, in the same places as
    // well as above them: they are ignored once the mode is on.
    picture.Dot(32 + 1, 1);
    picture.Dot(32 + 2, 10);
    picture.Dot(32 + 5, 5);
    // Cell 3's box reaches below its cell, as far as a cell's height from
    // point 1: point 1 at row 20, the baseline and point 3 in the next cell
    // row; a dot one row further is out of reach, and so is one above point
    // 1's row.
    picture.Dot(48 + 5, 10, colours[2]);
    picture.Dot(48 + 1, 20, colours[0]);
    picture.Dot(48 + 1, 40, colours[1]);
    picture.Dot(48 + 4, 52, colours[2]);
    picture.Dot(48 + 6, 51, colours[2]);
    SheetFile sheet(picture);
    LineCapture log;
    std::unique_ptr<GuiFont> font = sheet.Read();
    ASSERT_EQ(font->GetLetterQuantity(), 96);
    // The first cell is read in the grey mode: the third dot is inside the box.
    EXPECT_TRUE((Box{2, 3, 8, 22, 17}) == font->GetLetter(0)) << Describe(font->GetLetter(0));
    // Then the third dot lies just outside.
    EXPECT_TRUE((Box{16 + 2, 3, 7, 21, 17}) == font->GetLetter(1)) << Describe(font->GetLetter(1));
    EXPECT_TRUE((Box{32 + 2, 3, 7, 21, 17}) == font->GetLetter(2)) << Describe(font->GetLetter(2));
    EXPECT_TRUE((Box{48 + 1, 20, 5, 31, 20}) == font->GetLetter(3)) << Describe(font->GetLetter(3));
    EXPECT_EQ(Count(log, "GuiFont::CreateLetters() using colored dots."), 1);
    EXPECT_EQ(Count(log, "illegal number of points (3)"), 0);
    EXPECT_EQ(Count(log, "illegal number of points (0)"), 92);
}

TEST(GuiFontLetters, MeasuresAndTextureRectanglesOfALetter)
{
    DotsPicture picture(256, 192);
    // Letter 33 ('A' in a sheet from 32): row 2, column 1, at (16, 64).
    picture.Dot(16 + 2, 64 + 3);
    picture.Dot(16 + 2, 64 + 20);
    picture.Dot(16 + 9, 64 + 24);
    // Letter 0 gives the sheet's baseline.
    picture.Dot(0, 4);
    picture.Dot(0, 26);
    picture.Dot(7, 30);
    SheetFile sheet(picture);
    GuiFontSet set(0.032f);
    set.AddFont(sheet.Read().release());
    GuiFont* font = set.FindFont(65);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetLetterIndex(65), 33);
    EXPECT_EQ(font->GetLetterIndex(31), -1);
    EXPECT_EQ(font->GetLetterIndex(128), -1);
    // Codes are 16-bit: 65 + 65536 is 65.
    EXPECT_EQ(font->GetLetterIndex(65 + 65536), 33);
    EXPECT_FLOAT_EQ(font->GetCharWidth(65), 0.032f * 8 / 32);
    EXPECT_FLOAT_EQ(font->GetCharHeight(65), 0.032f * 22 / 32);
    EXPECT_FLOAT_EQ(set.GetBaseline(), 26.0f / 32);
    float uv0[2];
    float uv1[2];
    float baseline = 0;
    ASSERT_TRUE(font->GetLetterUV(33, uv0, uv1, baseline));
    EXPECT_FLOAT_EQ(uv0[0], 18.0f / 256);
    EXPECT_FLOAT_EQ(uv0[1], 67.0f / 192);
    EXPECT_FLOAT_EQ(uv1[0], 26.0f / 256);
    EXPECT_FLOAT_EQ(uv1[1], 89.0f / 192);
    EXPECT_FLOAT_EQ(baseline, 17.0f / 32);
    EXPECT_FALSE(font->GetLetterUV(96, uv0, uv1, baseline));
    EXPECT_FALSE(font->GetLetterUV(-1, uv0, uv1, baseline));
}

} // namespace
