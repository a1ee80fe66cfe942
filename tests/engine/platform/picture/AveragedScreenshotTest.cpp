// The averaged screenshot on a headless OpenGL context: frames read back
// and summed, their truncated mean written as a JPEG of quality 99 at the
// size the window had at Begin, read back with the image library.

#include "RenderHarness.h"
#include "engine/foundation/LineCapture.h"
#include "engine/platform/LoaderTestSupport.h"
#include "engine/platform/TempDirectory.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/platform/picture/AveragedScreenshot.h"
#include "engine/services/image/Picture.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Checks the averaging of screenshots against buffers of known content. The fixture opens an
// offscreen surface of 64 x 48 pixels and a test system that reports the same size; the tests then
// clear the colour buffer to chosen greys, pass it through Begin, AddFrame and Save, and load the
// written JPEG again. The size comes from the system at Begin and stays until the next Begin,
// while Reset drops only the frames. Save refuses when no frame was added since then, and the log
// is checked for the reason.
constexpr int Width = 64;
constexpr int Height = 48;

bool Mentions(LineCapture& log, const std::string& text)
{
    for (const std::string& line : log.Lines())
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// A file that can't be opened gives an empty vector, from which FirstQuantisationTable in turn
// returns an empty table.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// The entries of the JPEG's first quantisation table, in file order.
std::vector<int> FirstQuantisationTable(const std::vector<std::uint8_t>& jpeg)
{
    // The walk starts at 2, behind the two bytes of the start marker. The bound keeps the reads up
    // to jpeg[i + 4] inside the data.
    for (std::size_t i = 2; i + 4 < jpeg.size();)
    {
        // A segment has to begin with 0xFF. Otherwise the walk has lost its place, and the empty
        // result fails the caller's size check.
        if (jpeg[i] != 0xFF)
            return {};
        const int marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        // The upper four bits of the byte after the length give the precision, 0 for entries of
        // one byte. The 64 entries then lie at i + 5 to i + 68.
        if (marker == 0xDB && i + 5 + 64 <= jpeg.size() && (jpeg[i + 4] >> 4) == 0)
            return std::vector<int>(jpeg.begin() + static_cast<long>(i) + 5, jpeg.begin() + static_cast<long>(i) + 69);
        // The length counts its own two bytes but not the marker's two: a segment with one table
        // has length 2 + 1 + 64 = 67 and is left by a step of 69.
        i += 2 + length;
    }
    return {};
}

class AveragedScreenshotTest : public ::testing::Test
{
protected:
    // The order matters: the surface brings the OpenGL context that loading the extensions and the
    // renderer need. A failed assertion leaves SetUp early, so TearDown can meet members that are
    // still null.
    void SetUp() override
    {
        surface = FmTest::TestSurface::Create(GlTarget::Pbuffer, Width, Height);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        files = new LoaderTesting::PlainFileIO;
        system = std::make_unique<SystemDoubles::TestSystem>(&journal);
        ASSERT_TRUE(system->Startup(files.Get(), commandLine, nullptr, nullptr, &application));
        // Begin takes the picture's size from these two values, not from the surface.
        system->width = Width;
        system->height = Height;
        renderer = std::make_unique<FmTest::TestGlRenderer>(Width, Height);
        system->renderer = renderer.get();
        directory = MakeTempDirectory("screenshot");
        ASSERT_FALSE(directory.empty());
    }
    void TearDown() override
    {
        // The system holds a plain pointer to the renderer, so it is cleared before the renderer
        // is destroyed.
        if (system)
            system->renderer = nullptr;
        renderer.reset();
        system.reset();
    }

    // Fills the colour buffer with one grey byte.
    static void Fill(int value)
    {
        const float v = static_cast<float>(value) / 255.0f;
        // glClear is limited by the scissor rectangle, so a scissor left on would leave part of
        // the old grey standing.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(v, v, v, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::unique_ptr<Picture> ReadBack(const std::string& name)
    {
        return std::unique_ptr<Picture>(LoadPicture((name + ".jpg").c_str(), files, 3));
    }

    // Declared first and so destroyed last: the context outlives whatever else the fixture holds.
    std::unique_ptr<FmTest::TestSurface> surface;
    SystemDoubles::Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    Pointer<LoaderTesting::PlainFileIO> files;
    std::unique_ptr<SystemDoubles::TestSystem> system;
    std::unique_ptr<FmTest::TestGlRenderer> renderer;
    std::string directory;
};

} // namespace

// The mean of 10 and 13 is 11.5, so truncation gives 11 where rounding would give 12.
TEST_F(AveragedScreenshotTest, WritesTheTruncatedMeanAsJpegOfQuality99)
{
    AveragedScreenshot shot;
    shot.Begin();
    Fill(10);
    shot.AddFrame();
    Fill(13);
    shot.AddFrame();
    EXPECT_EQ(shot.GetFrameCount(), 2);
    // The name goes in without an extension; Save appends ".jpg", as ReadBack does.
    const std::string name = directory + "/frame0001";
    ASSERT_TRUE(shot.Save(String(name.c_str())));

    std::unique_ptr<Picture> picture = ReadBack(name);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), Width);
    EXPECT_EQ(picture->GetHeight(), Height);
    int wrong = 0;
    // Wrong bytes are counted, so a bad picture gives one failure and not thousands. An even grey
    // can be compared exactly, because the table entry for a block's mean is 1 at this quality and
    // nothing is lost in dividing by it.
    for (int i = 0; i < Width * Height * 3; ++i)
        wrong += picture->GetData()[i] != 11;
    EXPECT_EQ(wrong, 0);

    // Quality 99 scales the standard luminance table to ones and twos:
    // max(1, (2 q + 50) / 100) for every entry q.
    const int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // For example 16 gives 82 / 100 = 0, raised to 1, and 121 gives 292 / 100 = 2. Sums are
    // compared because the file stores the entries in zigzag order while the array above is
    // written row by row.
    int expectedSum = 0;
    for (int q : standard)
        expectedSum += std::max(1, (2 * q + 50) / 100);
    const std::vector<int> table = FirstQuantisationTable(ReadBytes(name + ".jpg"));
    ASSERT_EQ(table.size(), 64u);
    int sum = 0;
    for (int q : table)
        sum += q;
    EXPECT_EQ(sum, expectedSum);

    // Reset starts a new mean; the file of the name is replaced.
    shot.Reset();
    Fill(200);
    shot.AddFrame();
    ASSERT_TRUE(shot.Save(String(name.c_str())));
    picture = ReadBack(name);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetData()[0], 200);
}

TEST_F(AveragedScreenshotTest, TopOfTheScreenIsTheTopOfThePicture)
{
    AveragedScreenshot shot;
    shot.Begin();
    Fill(0);
    // The upper half (window rows counted from the bottom) in white.
    glEnable(GL_SCISSOR_TEST);
    // Rows 24 to 47 from the bottom. Fill has already blackened the whole buffer, so the lower
    // half stays black.
    glScissor(0, Height / 2, Width, Height / 2);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    shot.AddFrame();
    const std::string name = directory + "/halves";
    ASSERT_TRUE(shot.Save(String(name.c_str())));
    std::unique_ptr<Picture> picture = ReadBack(name);
    ASSERT_TRUE(picture);
    // The library gives a JPEG's rows from the top.
    EXPECT_GT(picture->GetData()[(2 * Width + 5) * 3], 240);
    // Row 45 of 48, well away from the edge between the halves at row 24, where compression could
    // blur the values.
    EXPECT_LT(picture->GetData()[((Height - 3) * Width + 5) * 3], 15);
}

TEST_F(AveragedScreenshotTest, WindowResizedAfterBeginIsNotFollowed)
{
    AveragedScreenshot shot;
    shot.Begin();
    // Only the size the system reports changes; the surface itself stays 64 x 48.
    system->width = 32;
    system->height = 16;
    Fill(90);
    shot.AddFrame();
    const std::string name = directory + "/resized";
    ASSERT_TRUE(shot.Save(String(name.c_str())));
    std::unique_ptr<Picture> picture = ReadBack(name);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), Width);
    EXPECT_EQ(picture->GetHeight(), Height);
    EXPECT_EQ(shot.GetWidth(), Width);

    // Begin again takes the new size.
    shot.Begin();
    EXPECT_EQ(shot.GetWidth(), 32);
    EXPECT_EQ(shot.GetFrameCount(), 0);
}

TEST_F(AveragedScreenshotTest, NothingToWriteOrNowhereToWriteIsLogged)
{
    AveragedScreenshot shot;
    const std::string name = directory + "/empty";
    {
        // Not begun, then begun without a frame.
        LineCapture log;
        // Each block has its own capture, so a message from an earlier block can't satisfy a later
        // check.
        EXPECT_FALSE(shot.Save(String(name.c_str())));
        shot.Begin();
        EXPECT_FALSE(shot.Save(String(name.c_str())));
        EXPECT_TRUE(Mentions(log, "no frame added, '" + name + ".jpg' not written"));
        EXPECT_FALSE(Exists(name + ".jpg"));
    }
    {
        Fill(50);
        shot.AddFrame();
        // Reset takes back the frame just added, so Save has nothing to write again.
        shot.Reset();
        LineCapture log;
        EXPECT_FALSE(shot.Save(String(name.c_str())));
        EXPECT_TRUE(Mentions(log, "no frame added"));
        EXPECT_FALSE(Exists(name + ".jpg"));
    }
    {
        // After Reset a frame can be added without another Begin. The save then fails only because
        // the directory "missing" does not exist.
        shot.AddFrame();
        const std::string nowhere = directory + "/missing/shot";
        LineCapture log;
        EXPECT_FALSE(shot.Save(String(nowhere.c_str())));
        EXPECT_TRUE(Mentions(log, "could not write '" + nowhere + ".jpg'"));
    }
}
