#include "tools/demodata/media/VideoFiles.h"

#include "compat/media/MediaText.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/WmfMixedEncoder.h"
#include "engine/platform/video/WmvAppender.h"

#include <gtest/gtest.h>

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
