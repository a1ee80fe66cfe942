#pragma once

// Test support of the race video: a renderer whose back buffer the test
// paints, a video writer that keeps every frame handed to it, a recorder
// that uses it, clips encoded like a recording for the intro and outro, and
// a fixture that runs in a folder of its own (the recording is written to
// the current folder) with the edition's video entry set.

#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/MediaTestSupport.h"
#include "tools/demodata/media/VideoFiles.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"
#include "compat/media/MediaText.h"
#include "game/race/RaceTestSupport.h"
#include "game/race/video/RaceVideoRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace VideoTesting
{

using Frames = std::vector<std::vector<std::uint8_t>>;

// A renderer of the given size; each back-buffer read is painted by the
// test's function with the number of the read (from 0).
class PaintedRenderer : public Fm3::RecordingRenderer
{
public:
    PaintedRenderer(int width, int height) : RecordingRenderer(Fm3::RendererSettings(), width, height) {}

    void ReadBackBuffer(unsigned char* pixels, int, int, int w, int h) override
    {
        if (paint)
            paint(pixels, w, h, reads);
        ++reads;
    }

    std::function<void(unsigned char* pixels, int width, int height, int read)> paint;
    int reads = 0;
};

// The video writer, keeping a copy of every frame it is handed.
class KeepingWriter : public Fm3::WmfMixedEncoder
{
public:
    explicit KeepingWriter(Frames* frames) : frames(frames) {}

    void SetVideoSource(const std::uint8_t* frame, bool owned) override
    {
        if (frame)
        {
            const std::size_t size = 3 * static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
            frames->emplace_back(frame, frame + size);
        }
        WmfMixedEncoder::SetVideoSource(frame, owned);
    }

private:
    Frames* frames;
};

class KeepingRecorder : public RaceVideoRecorder
{
public:
    using RaceVideoRecorder::RaceVideoRecorder;
    Frames frames;

protected:
    Fm3::WmfMixedEncoder* CreateWriter() override { return new KeepingWriter(&frames); }
};

// A clip encoded as the recorder encodes (640 x 480 at 2048 kbit/s over the
// same music) with that many frames; empty when it cannot be made.
inline std::string MakeClip(const std::vector<std::uint8_t>& music, int frames, const std::string& folder)
{
    const std::string path = folder + "/clip.wmv";
    const std::u16string name = Fm3::MediaTextFromUtf8(path.c_str());
    Fm3::IStream* source = nullptr;
    Fm3::CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &source);
    Fm3::WmfMixedEncoder encoder;
    encoder.SetSize(640, 480);
    encoder.SetBitRate(2048000);
    encoder.SetOutputFileName(name.c_str());
    encoder.SetAudioSource(source);
    testing::internal::CaptureStdout();
    bool written = encoder.BeginWriting();
    testing::internal::GetCapturedStdout();
    std::vector<std::uint8_t> picture(3 * 640 * 480, 90);
    for (int frame = 0; written && frame < frames; ++frame)
        written = encoder.WriteFrame(picture.data());
    written = encoder.Stop() && written;
    source->Release();
    const std::string bytes = written ? ReadFileText(path) : std::string();
    std::filesystem::remove(path);
    return bytes;
}

// The times of the video frames of a file read back (100-ns units).
inline std::vector<std::int64_t> VideoTimes(const std::string& path, std::vector<std::string>* codecs = nullptr)
{
    const MediaTest::FileSummary summary = MediaTest::ReadPackets(path);
    if (codecs)
        *codecs = summary.codecs;
    int videoStream = -1;
    for (std::size_t i = 0; i < summary.codecs.size(); ++i)
    {
        if (summary.codecs[i] == "wmv1" || summary.codecs[i] == "wmv2")
            videoStream = static_cast<int>(i);
    }
    std::vector<std::int64_t> times;
    for (const MediaTest::Packet& packet : summary.packets)
    {
        if (packet.stream == videoStream)
            times.push_back(packet.time);
    }
    return times;
}

// Whether the frame times are parts of those frame counts one after the
// other, each at 25 frames a second (40 ms apart) and each starting at or
// after the end of the one before; empty when they are, else why not.
inline std::string CheckParts(const std::vector<std::int64_t>& times, const std::vector<int>& parts)
{
    std::size_t total = 0;
    for (int part : parts)
        total += static_cast<std::size_t>(part);
    if (times.size() != total)
        return std::to_string(times.size()) + " frames, not " + std::to_string(total);
    std::size_t index = 0;
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        for (int f = 0; f < parts[p]; ++f, ++index)
        {
            if (index == 0)
                continue;
            const std::int64_t step = times[index] - times[index - 1];
            if (f == 0 ? step < 400000 : step != 400000)
                return "part " + std::to_string(p) + " frame " + std::to_string(f) + " follows after " +
                       std::to_string(step);
        }
    }
    return std::string();
}

// A running race system in a folder of its own, which is the current
// folder; the desktop is a folder in it, the edition's video entry names
// "intro.wmv", "outro.wmv" and "music.wma" of "videoencoder/" (the music is
// there, the clips are the test's).
class VideoFixture : public ::testing::Test, public RaceTesting::RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        folder = MakeTempDirectory("racevideo");
        ASSERT_FALSE(folder.empty());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        desktop = folder + "/Desktop/";
        std::filesystem::create_directory(desktop);
        system.desktopFolder = desktop;
        system.dateTimeText = "2026-12-16-6-15";
        music = DemoData::VideoFiles::MakeMusic(1.0);
        ASSERT_FALSE(music.empty());
        files->files["videoencoder/music.wma"] = std::string(music.begin(), music.end());
        host.hasVideo = true;
        host.videoIntro = "intro.wmv";
        host.videoOutro = "outro.wmv";
        host.videoMusic = "music.wma";
    }
    void TearDown() override
    {
        if (!previousFolder.empty())
            std::filesystem::current_path(previousFolder);
    }

    // Puts an intro or outro clip of that many frames into the video folder.
    void AddClip(const std::string& name, int frames)
    {
        const std::string bytes = MakeClip(music, frames, folder);
        ASSERT_FALSE(bytes.empty());
        files->files["videoencoder/" + name] = bytes;
    }
    std::string Recording() const { return folder + "/main.wmv"; }
    std::string DesktopFile(const std::string& suffix = "") const
    {
        return desktop + "Zandoria-2026-12-16-6-15" + suffix + ".wmv";
    }

    std::string folder;
    std::filesystem::path previousFolder;
    std::string desktop;
    std::vector<std::uint8_t> music;
};

} // namespace VideoTesting
