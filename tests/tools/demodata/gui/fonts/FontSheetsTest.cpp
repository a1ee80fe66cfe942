// The default font's sheets as the demo data set writes them, read back
// through the GUI's font and the engine's image loading.

#include "tools/demodata/gui/fonts/FontSheets.h"

#include "engine/foundation/object/Main.h"
#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/services/files/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Fm3;
using DemoData::FontSheets;

namespace
{

// Checks written font sheets by reading them back. The suite writes the sheets once into a
// temporary folder, and its tests read that copy through a FileIO of their own, so they must not
// change it. One path goes through GuiFontSet, which takes letter boxes and widths from the dots
// pictures; the other goes through the image loader, which yields the glyph textures. The two must
// agree on one grid of cells, 16 to a row, and the texture test compares them directly. The last
// test stands apart from the fixture and feeds the writer bad font files.
class FontSheetsFiles : public testing::Test
{
protected:
    // Only stores the outcome of the write; SetUp asserts it, so each test of the suite fails with
    // the writer's reason instead of with missing files.
    static void SetUpTestSuite()
    {
        Main::Initialize();
        folder = MakeTempDirectory("fonts");
        std::string error;
        written = FontSheets::Write(folder, error);
        writeError = error;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies may take the sheets
        // as written.
        ASSERT_TRUE(written) << writeError;
        files = new FileIO;
        files->AddSearchPath(String((folder + "/").c_str()), false);
    }

    // The image of a written file through the engine's loader, expanded to
    // plain pixels unless compressed textures can be uploaded.
    Pointer<Image> LoadImage(const std::string& name, bool compressed)
    {
        // Null when no loader could be made, so callers assert the image before using it.
        Pointer<FileImageDefinition> definition(new FileImageDefinition(String(name.c_str()), String()));
        Pointer<ImageLoader> loader =
            CreateImageLoader(files.Get(), definition.Get(), 0, 0, compressed, nullptr);
        return loader ? loader->GetImage() : Pointer<Image>();
    }

    static inline std::string folder;
    static inline bool written = false;
    static inline std::string writeError;
    Pointer<FileIO> files;
};

TEST_F(FontSheetsFiles, TheGuiFontReadsABoxOnTheBaselineForEveryCode)
{
    // Must stand before the font set: the sheets are read while it is constructed, and what that
    // logs is checked below.
    CapturedLog log;
    GuiFontSet font(String("arialblack"), 0.035f, files.Get());
    for (const std::string& line : log.lines)
    {
        EXPECT_EQ(line.find("illegal number of points"), std::string::npos) << line;
        EXPECT_EQ(line.find("using colored dots"), std::string::npos) << line;
    }
    ASSERT_EQ(font.GetFontQuantity(), FontSheets::SheetCount);
    // Every letter of every sheet, not only those the texts use.
    for (int sheet = 0; sheet < FontSheets::SheetCount; ++sheet)
    {
        GuiFont* letters = font.GetFont(sheet);
        ASSERT_EQ(letters->GetLetterQuantity(), 96) << sheet;
        ASSERT_EQ(letters->GetPictureWidth(), FontSheets::PictureWidth);
        ASSERT_EQ(letters->GetPictureHeight(), FontSheets::PictureHeight);
        // Letter 0 lies in the top left cell, so its y already counts from the cell's top and can
        // be compared with letter.y - cellY of the others.
        const GuiLetter& first = letters->GetLetter(0);
        for (int index = 0; index < 96; ++index)
        {
            const int code = letters->GetFirstCode() + index;
            const GuiLetter& letter = letters->GetLetter(index);
            // The 96 letters fill 6 rows of 16: index 37 is column 5 of row 2, so its cell starts
            // at 5 * CellWidth, 2 * CellHeight.
            const int cellX = index % 16 * FontSheets::CellWidth;
            const int cellY = index / 16 * FontSheets::CellHeight;
            EXPECT_GT(letter.width, 0) << code;
            EXPECT_GE(letter.x, cellX) << code;
            EXPECT_GE(letter.y, cellY) << code;
            EXPECT_LE(letter.x + letter.width, cellX + FontSheets::CellWidth) << code;
            EXPECT_LE(letter.y + letter.height, cellY + FontSheets::CellHeight) << code;
            // One line: the same top, height and baseline in every cell.
            EXPECT_EQ(letter.y - cellY, first.y) << code;
            EXPECT_EQ(letter.height, first.height) << code;
            EXPECT_EQ(letter.baseline, first.baseline) << code;
        }
    }
    // The line reaches below the baseline, and the letters are wider than
    // the blank.
    const GuiLetter& blank = font.GetFont(0)->GetLetter(0);
    // Both count from the top of the box, so the difference is the room for descenders.
    EXPECT_GT(blank.height, blank.baseline);
    EXPECT_GT(font.GetCharWidth('W'), font.GetCharWidth(' '));
    EXPECT_GT(font.GetCharWidth('W'), font.GetCharWidth('i'));
}

TEST_F(FontSheetsFiles, AGermanAndCroatianTextFindsEveryCharacterAndLaysOut)
{
    GuiFontSet font(String("arialblack"), 0.035f, files.Get());
    // Seventeen characters without a blank, so the text is one word and can be broken only at the
    // blank put between two copies below.
    const std::u16string text = u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u20AC\u2013\u201E\u201C\u2026"
                                u"\u010C\u017E\u0160\u0111\u0106";
    for (char16_t character : text)
    {
        // The sheets are looked up by the mapped code, not by the Unicode character itself.
        const char16_t code = font.MapChar(character);
        EXPECT_NE(font.FindFont(code), nullptr) << std::hex << static_cast<int>(character);
        EXPECT_GT(font.GetCharWidth(code), 0.0f) << std::hex << static_cast<int>(character);
    }
    const float width = font.GetTextWidth(text, 0, 0);
    EXPECT_GT(width, 0.0f);
    GuiTextLines one;
    // Two copies and a blank need a little over 2 widths, so 3 hold them on one line. The result
    // is the height of the laid out text, here one line of 0.035.
    EXPECT_FLOAT_EQ(font.LayoutText(text + u" " + text, 3.0f * width, one), 0.035f);
    ASSERT_EQ(one.GetQuantity(), 1);
    EXPECT_EQ(one[0], text + u" " + text);
    // Too narrow for the whole: two lines of one word each.
    GuiTextLines two;
    // 1.5 widths hold one copy but not two, giving 2 * 0.035 = 0.07. The blank at the break
    // belongs to neither line.
    EXPECT_FLOAT_EQ(font.LayoutText(text + u" " + text, 1.5f * width, two), 0.07f);
    ASSERT_EQ(two.GetQuantity(), 2);
    EXPECT_EQ(two[0], text);
    EXPECT_EQ(two[1], text);
}

TEST_F(FontSheetsFiles, TheGlyphTexturesLoadInTheGridOfTheirDotsPictures)
{
    GuiFontSet font(String("arialblack"), 0.035f, files.Get());
    // File paths count sheets from 1 and the font set from 0, hence sheet - 1 below.
    for (int sheet = 1; sheet <= FontSheets::SheetCount; ++sheet)
    {
        // A new log for each sheet, so a complaint is reported with the sheet that caused it.
        CapturedLog log;
        Pointer<Image> compressed = LoadImage(FontSheets::TexturePath(sheet), true);
        ASSERT_TRUE(compressed) << sheet << "\n" << log.All();
        EXPECT_EQ(compressed->GetFormat(), Image::DXT5);
        EXPECT_EQ(compressed->GetWidth(0), font.GetFont(sheet - 1)->GetPictureWidth());
        EXPECT_EQ(compressed->GetHeight(0), font.GetFont(sheet - 1)->GetPictureHeight());
        EXPECT_EQ(compressed->GetLevelCount(),
                  Image::CountLevels(FontSheets::PictureWidth, FontSheets::PictureHeight));
        for (const std::string& line : log.lines)
        {
            // A load can return an image and still log a problem, so the lines are searched as
            // well.
            for (const char* fault : {"could not", "invalid", "truncated", "smaller", "no expand"})
                EXPECT_EQ(line.find(fault), std::string::npos) << line;
        }
    }

    // Expanded as without compressed textures: white (as the decoder widens
    // 5:6:5 white by shifting), the letter in alpha.
    Pointer<Image> image = LoadImage(FontSheets::TexturePath(1), false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetFormat(), Image::RGBA8);
    const int width = image->GetWidth(0);
    const std::uint8_t* pixels = image->GetLevelData(0);
    // Four bytes a pixel with alpha last: in row 1, x = 2 is byte (width + 2) * 4 + 3.
    auto alpha = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; };
    for (int i = 0; i < width * image->GetHeight(0); ++i)
    {
        // Full 5 bits shifted give 31 << 3 = 248, full 6 bits 63 << 2 = 252; a decoder that fills
        // the low bits too would give 255. The assertion stops at the first wrong pixel rather
        // than reporting thousands.
        ASSERT_EQ(pixels[i * 4], 248) << i;
        ASSERT_EQ(pixels[i * 4 + 1], 252) << i;
        ASSERT_EQ(pixels[i * 4 + 2], 248) << i;
    }

    GuiFont* sheet = font.GetFont(0);
    const int indexA = sheet->GetLetterIndex('A');
    const GuiLetter& a = sheet->GetLetter(indexA);
    const int cellX = indexA % 16 * FontSheets::CellWidth;
    const int cellY = indexA / 16 * FontSheets::CellHeight;
    // The first row below the baseline, so a letter standing on it has its last ink one row
    // higher.
    const int baselineRow = a.y + a.baseline;
    int opaque = 0;
    int lowestInk = -1;
    for (int y = cellY; y < cellY + FontSheets::CellHeight; ++y)
    {
        for (int x = cellX; x < cellX + FontSheets::CellWidth; ++x)
        {
            const bool inBox = x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            if (inBox && alpha(x, y) >= 250)
                ++opaque;
            if (!inBox)
            {
                EXPECT_EQ(alpha(x, y), 0) << "A at " << x - cellX << "," << y - cellY;
            }
            // Rows run downwards, so the last assignment leaves the lowest row with any ink; -1
            // remains if the cell is empty.
            if (alpha(x, y) > 0)
                lowestInk = y;
        }
    }
    // An empty cell would pass the checks outside the box, so real ink is demanded here.
    EXPECT_GT(opaque, 100);
    // The capital stands on the baseline, rows from the top as the dots.
    EXPECT_EQ(lowestInk, baselineRow - 1);
    // The blank's cell is clear: the dots are not in the texture.
    for (int y = 0; y < FontSheets::CellHeight; ++y)
    {
        // The blank is letter 0, whose cell starts at 0,0, so x and y need no offset.
        for (int x = 0; x < FontSheets::CellWidth; ++x)
            ASSERT_EQ(alpha(x, y), 0) << x << "," << y;
    }
}

TEST_F(FontSheetsFiles, TwoWritesGiveTheSameBytes)
{
    const std::string again = MakeTempDirectory("fonts");
    std::string error;
    ASSERT_TRUE(FontSheets::Write(again, error)) << error;
    for (int sheet = 1; sheet <= FontSheets::SheetCount; ++sheet)
    {
        for (const std::string& name : {FontSheets::DotsPath(sheet), FontSheets::TexturePath(sheet)})
        {
            const std::string bytes = ReadFileText(folder + "/" + name);
            // Two empty texts would compare equal and prove nothing.
            EXPECT_FALSE(bytes.empty()) << name;
            // Compared inside EXPECT_TRUE so that a failure prints the name and not the binary
            // contents.
            EXPECT_TRUE(bytes == ReadFileText(again + "/" + name)) << name;
        }
    }
}

// Uses its own folder rather than the suite's, where the sheets already exist and the final check
// could not hold.
TEST(FontSheets, AFontFileThatCannotBeReadIsAReason)
{
    const std::string folder = MakeTempDirectory("fonts");
    // Readable but no font, to tell the second reason from that of a missing file.
    ASSERT_TRUE(WriteFileText(folder + "/text.ttf", "not a font"));
    struct Case
    {
        std::string font;
        std::string reason;
    };
    for (const Case& test :
         {Case{folder + "/missing.ttf", "font file missing or unreadable: " + folder + "/missing.ttf"},
          Case{folder + "/text.ttf", "not a font file: " + folder + "/text.ttf"}})
    {
        std::string error;
        EXPECT_FALSE(FontSheets::Write(folder, error, test.font)) << test.font;
        EXPECT_EQ(error, test.reason);
        // The failure must come before the first sheet is written, leaving no partial set behind.
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + FontSheets::DotsPath(1)));
    }
}

} // namespace
