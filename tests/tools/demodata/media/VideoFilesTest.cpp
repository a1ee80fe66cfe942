#include "tools/demodata/media/VideoFiles.h"

#include "engine/platform/video/MediaTestSupport.h"
#include "tools/demodata/media/EditionMedia.h"

#include "compat/media/MediaText.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/WmfMixedEncoder.h"
#include "engine/platform/video/WmvAppender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Fm3;

// The race video's capture joins the edition's intro and outro around its
// own recording, made with the race videos' settings over the edition's
// music.
TEST(VideoFiles, TheIntroAndOutroJoinARaceVideo)
{
    const std::string folder = MakeTempDirectory("videos");
    std::string error;
    ASSERT_TRUE(DemoData::VideoFiles::Write(folder, error)) << error;
    const std::string base = folder + "/" + DemoData::VideoFiles::Folder;
    const std::string music = ReadFileText(base + DemoData::VideoFiles::Music);
    ASSERT_FALSE(music.empty());

    const std::string main = folder + "/main.wmv";
    WmfMixedEncoder encoder;
    testing::internal::CaptureStdout();
    const bool encoded = DemoData::VideoFiles::Encode(
        encoder, main, DemoData::VideoFiles::ClipWidth, DemoData::VideoFiles::ClipHeight,
        DemoData::VideoFiles::ClipBitRate, 25, std::vector<std::uint8_t>(music.begin(), music.end()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(encoded);

    const std::string intro = ReadFileText(base + DemoData::VideoFiles::Intro);
    const std::string outro = ReadFileText(base + DemoData::VideoFiles::Outro);
    ASSERT_FALSE(intro.empty());
    ASSERT_FALSE(outro.empty());
    const std::string joined = folder + "/joined.wmv";
    const std::u16string mainName = MediaTextFromUtf8(main.c_str());
    const std::u16string joinedName = MediaTextFromUtf8(joined.c_str());
    WmvAppender appender;
    appender.AddMemory(intro.data(), static_cast<std::int32_t>(intro.size()));
    appender.AddFile(mainName.c_str());
    appender.AddMemory(outro.data(), static_cast<std::int32_t>(outro.size()));
    appender.SetOutputFileName(joinedName.c_str());
    ASSERT_TRUE(appender.Append());
    EXPECT_GT(ReadFileText(joined).size(), ReadFileText(main).size() + intro.size() / 2);
}

// The intro and outro show the edition's pictures with its title, fading in
// from black and out again, not a pattern: their middle frame is the
// picture given, their first nearly black.
TEST(VideoFiles, TheClipsShowTheirPicturesBetweenFades)
{
    const std::string folder = MakeTempDirectory("clips");
    std::string error;
    const int width = DemoData::VideoFiles::ClipWidth;
    const int height = DemoData::VideoFiles::ClipHeight;
    std::vector<std::uint8_t> intro;
    std::vector<std::uint8_t> outro;
    ASSERT_TRUE(DemoData::EditionMedia::ClipPicture(false, width, height, intro, error)) << error;
    ASSERT_TRUE(DemoData::EditionMedia::ClipPicture(true, width, height, outro, error)) << error;
    EXPECT_NE(intro, outro);
    ASSERT_TRUE(DemoData::VideoFiles::Write(folder, error, intro, outro)) << error;
    const std::string base = folder + "/" + DemoData::VideoFiles::Folder;
    struct Clip
    {
        const char* name;
        const std::vector<std::uint8_t>* picture;
    };
    for (const Clip& clip :
         {Clip{DemoData::VideoFiles::Intro, &intro}, Clip{DemoData::VideoFiles::Outro, &outro}})
    {
        int w = 0;
        int h = 0;
        // Decoded BGR, top row first; the picture is RGB, top row first.
        const std::vector<std::uint8_t> middle = MediaTest::DecodeFrame(base + clip.name, 25, w, h);
        ASSERT_EQ(w, width) << clip.name;
        ASSERT_EQ(h, height) << clip.name;
        ASSERT_EQ(middle.size(), clip.picture->size()) << clip.name;
        long long difference = 0;
        long long light = 0;
        for (std::size_t i = 0; i < middle.size(); i += 3)
            for (std::size_t c = 0; c < 3; ++c)
                difference += std::abs(middle[i + c] - (*clip.picture)[i + 2 - c]);
        const std::vector<std::uint8_t> first = MediaTest::DecodeFrame(base + clip.name, 0, w, h);
        for (std::uint8_t value : first)
            light += value;
        const auto values = static_cast<long long>(middle.size());
        // Within a few steps of the picture on average (the codec's loss).
        EXPECT_LT(difference / values, 8) << clip.name;
        EXPECT_LT(light / values, 8) << clip.name;
    }
}
