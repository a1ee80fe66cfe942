// The race video: sub-frames averaged into video frames, the rescale and the
// byte order handed to the writer, the join of intro, recording and outro
// into the desktop file, its name, and what happens when a step fails.

#include "game/race/video/VideoTestSupport.h"

#include "engine/platform/CapturedLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace VideoTesting;

namespace
{

// Asks about the path itself without following a link, so a symlink left in place of the recording
// counts as present whatever it points to. The error code overload doesn't throw; a path that
// can't be examined counts as absent.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

using RaceVideoRecorderTest = VideoFixture;

} // namespace

// Each case fills a whole read back buffer with one value, so a video frame's expected content is
// one number too. The render and the video have the same size, which keeps scaling out of the
// result.
TEST_F(RaceVideoRecorderTest, AveragesTheSubFramesOfEachVideoFrame)
{
    struct Case
    {
        const char* what;
        int subFrames;
        // Every byte of each read back buffer, in order.
        std::vector<int> reads;
        // Every byte of each video frame written.
        std::vector<int> frames;
    };
    // The sums are taken before the division, which truncates: 255 + 0 = 255 gives 127, and 10 +
    // 20 + 30 + 41 = 101 shifted by 2 gives 25. Halving each read first would turn 255, 255 into
    // 254. Sixteen reads of 255 add up to 4080, so the sums need more than a byte. With 3
    // sub-frames the plain sum 100 + 50 + 20 = 170 is expected, still within a byte.
    const Case cases[] = {
        {"2: reads 0 and 1 make frame 0, 2 and 3 frame 1", 2, {255, 255, 255, 0}, {255, 127}},
        {"2: a read short of a frame writes nothing", 2, {255, 0, 0}, {127}},
        {"4: shifted by 2", 4, {10, 20, 30, 41}, {25}},
        {"3: summed, not shifted", 3, {100, 50, 20}, {170}},
        {"16: shifted by 4", 16, std::vector<int>(16, 255), {255}},
        {"1: as read", 1, {7, 9}, {7, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PaintedRenderer painted(160, 120);
        // The read's index picks the value; at() throws if the recorder reads more often than the
        // case lists.
        painted.paint = [&](unsigned char* pixels, int w, int h, int read) {
            std::fill(pixels, pixels + 3 * w * h, static_cast<unsigned char>(c.reads.at(read)));
        };
        KeepingRecorder recorder(&painted, 160, 120, 2048, c.subFrames, false);
        recorder.Start();
        ASSERT_TRUE(recorder.IsWriting());
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            recorder.GrabFrame();
        // The counter counts grabs, not video frames: the first case ends at 4 with two frames
        // written, and the case with an incomplete frame at 3 with one.
        EXPECT_EQ(recorder.GetFrameCounter(), static_cast<int>(c.reads.size()));
        // Must stop the test on a mismatch, because the loop below indexes the recorder's frames
        // by the expected count.
        ASSERT_EQ(recorder.frames.size(), c.frames.size());
        for (std::size_t f = 0; f < c.frames.size(); ++f)
        {
            const std::vector<std::uint8_t>& frame = recorder.frames[f];
            ASSERT_EQ(frame.size(), 3u * 160 * 120);
            // The frame is uniform when the count of the expected byte equals its size, 57600
            // here. The cast keeps the comparison between bytes.
            EXPECT_EQ(std::count(frame.begin(), frame.end(), static_cast<std::uint8_t>(c.frames[f])),
                      static_cast<long>(frame.size()))
                << "frame " << f << " byte 0 " << int(frame[0]);
        }
        // The kept frames make no file: the join that follows fails.
        EXPECT_FALSE(recorder.Stop());
    }
}

// One sub-frame per frame and equal sizes leave the channel swap as the one change to the pixels,
// so a flipped row order or a wrong channel shows at once.
TEST_F(RaceVideoRecorderTest, HandsBgrPixelsOverInTheRowOrderRead)
{
    PaintedRenderer painted(160, 120);
    // Red carries the column, green the row, blue a constant.
    painted.paint = [](unsigned char* pixels, int w, int h, int) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                unsigned char* p = pixels + 3 * (y * w + x);
                // Column and row fit a byte unwrapped, as they end at 159 and 119.
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = 200;
            }
    };
    KeepingRecorder recorder(&painted, 160, 120, 2048, 1, false);
    recorder.Start();
    recorder.GrabFrame();
    ASSERT_EQ(recorder.frames.size(), 1u);
    const std::vector<std::uint8_t>& frame = recorder.frames[0];
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const std::uint8_t* p = &frame[static_cast<std::size_t>(3 * (y * 160 + x))];
            // Blue comes first and red last in the written frame, while y still matches the row
            // that was read: the recorder does not turn the picture over.
            ASSERT_EQ(p[0], 200) << x << "," << y;
            ASSERT_EQ(p[1], y) << x << "," << y;
            ASSERT_EQ(p[2], x) << x << "," << y;
        }
    recorder.Stop();
}

// The axes shrink by different factors, 1280 / 640 = 2 across and 1024 / 480 = 2.133 down, so
// mixing them up would show.
TEST_F(RaceVideoRecorderTest, ScalesARenderDownByTheNearestPixel)
{
    PaintedRenderer painted(1280, 1024);
    // Each pixel holds its own column and row.
    painted.paint = [](unsigned char* pixels, int w, int h, int) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                unsigned char* p = pixels + 3 * (y * w + x);
                p[0] = static_cast<unsigned char>(x & 255);
                p[1] = static_cast<unsigned char>(y & 255);
                // The third byte holds the high bits, column in the low nibble and row in the high
                // one. Column 1000, row 700 is stored as 232, 188 and 3 + 2 * 16 = 35.
                p[2] = static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4));
            }
    };
    KeepingRecorder recorder(&painted, 640, 480, 2048, 1, false);
    recorder.Start();
    recorder.GrabFrame();
    ASSERT_EQ(recorder.frames.size(), 1u);
    const std::vector<std::uint8_t>& frame = recorder.frames[0];
    ASSERT_EQ(frame.size(), 3u * 640 * 480);
    // Undoes the packing after the swap to BGR, where the high bits are in the first byte: 35
    // gives 3 * 256 + 232 = 1000 and 2 * 256 + 188 = 700. This works for copied pixels; blended
    // ones would decode to unrelated positions.
    auto source = [&](int r, int c, int& x, int& y) {
        const std::uint8_t* p = &frame[static_cast<std::size_t>(3 * (r * 640 + c))];
        x = p[2] | ((p[0] & 15) << 8);
        y = p[1] | ((p[0] >> 4) << 8);
    };
    // Rows floor(1024 / 480 x r): about every 2.133rd row.
    const int rows[][2] = {{0, 0}, {1, 2}, {2, 4}, {7, 14}, {8, 17}, {14, 29}, {15, 32}, {240, 512}, {479, 1021}};
    // Rows 7, 14 and 479 tell flooring from rounding: 7 * 2.133 = 14.93 must give 14, and 479 *
    // 2.133 = 1021.87 must give 1021. Row 15 falls on 32 exactly.
    for (const auto& row : rows)
    {
        int x = 0;
        int y = 0;
        source(row[0], 0, x, y);
        EXPECT_EQ(y, row[1]) << "row " << row[0];
    }
    // Every second column, on every row.
    for (int r = 0; r < 480; r += 37)
        for (int c = 0; c < 640; ++c)
        {
            int x = 0;
            int y = 0;
            source(r, c, x, y);
            ASSERT_EQ(x, 2 * c) << "row " << r << " column " << c;
        }
    recorder.Stop();
}

TEST_F(RaceVideoRecorderTest, JoinsIntroRecordingAndOutroIntoTheDesktopFile)
{
    // The parts are the video frame counts in joined order. The recording's share is grabs /
    // subFrames, so 400 grabs at 4 make 100 frames between the intro's 10 and the outro's 5.
    struct Case
    {
        const char* what;
        bool intro;
        bool outro;
        int subFrames;
        int grabs;
        std::vector<int> parts;
    };
    const Case cases[] = {
        {"a 4 s replay with 4 sub-frames", true, true, 4, 400, {10, 100, 5}},
        {"no intro", false, true, 2, 20, {10, 5}},
        {"no outro", true, false, 2, 20, {10, 10}},
    };
    AddClip("intro.wmv", 10);
    AddClip("outro.wmv", 5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.videoIntro = c.intro ? "intro.wmv" : "";
        host.videoOutro = c.outro ? "outro.wmv" : "";
        PaintedRenderer painted(640, 480);
        // The real recorder rather than the keeping one, since the join needs a recording on disk.
        RaceVideoRecorder recorder(&painted, 640, 480, 2048, c.subFrames, false);
        recorder.Start();
        for (int i = 0; i < c.grabs; ++i)
            recorder.GrabFrame();
        EXPECT_EQ(painted.reads, c.grabs);
        EXPECT_TRUE(recorder.Stop());
        EXPECT_FALSE(recorder.IsWriting());

        EXPECT_EQ(recorder.GetVideoFileName(), DesktopFile());
        // The recording is an intermediate file and has to be gone once the join succeeded.
        EXPECT_FALSE(Exists(Recording()));
        std::vector<std::string> codecs;
        // This call also fills the codec list, so it has to come before the comparison below.
        EXPECT_EQ(CheckParts(VideoTimes(DesktopFile(), &codecs), c.parts), "");
        EXPECT_EQ(codecs, (std::vector<std::string>{"wmv1", "wmav2"}));
        // Frees the name for the next case, whose export would otherwise get a numbered one.
        std::filesystem::remove(DesktopFile());
    }
}

// The exports stay on the desktop between runs, so each run finds the earlier names taken and
// moves on to the next suffix.
TEST_F(RaceVideoRecorderTest, ExportsWithinOneMinuteGetNamesOfTheirOwn)
{
    AddClip("intro.wmv", 3);
    AddClip("outro.wmv", 3);
    const std::string names[] = {DesktopFile(), DesktopFile("-2"), DesktopFile("-3")};
    std::string first;
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        PaintedRenderer painted(640, 480);
        RaceVideoRecorder recorder(&painted, 640, 480, 2048, 2, false);
        recorder.Start();
        // The length differs per run, 4, 6 and 8 grabs for 2, 3 and 4 video frames, so a file
        // holding another run's recording would fail the parts check.
        for (int i = 0; i < 2 * (run + 2); ++i)
            recorder.GrabFrame();
        EXPECT_TRUE(recorder.Stop());
        EXPECT_EQ(recorder.GetVideoFileName(), names[run]);
        EXPECT_EQ(CheckParts(VideoTimes(names[run]), {3, run + 2, 3}), "");
        if (run == 0)
            first = ReadFileText(names[0]);
    }
    // The first export is untouched by the later ones.
    EXPECT_EQ(ReadFileText(names[0]), first);
}

// A join that fails reports the failure and leaves neither the recording
// nor a part of the desktop file behind.
TEST_F(RaceVideoRecorderTest, AFailedJoinFailsTheExportAndRemovesItsFiles)
{
    AddClip("intro.wmv", 3);
    // The intro is valid and the recording complete, which leaves the outro as the reason the join
    // fails.
    files->files["videoencoder/outro.wmv"] = "not a video";
    PaintedRenderer painted(640, 480);
    RaceVideoRecorder recorder(&painted, 640, 480, 2048, 2, false);
    recorder.Start();
    for (int i = 0; i < 8; ++i)
        recorder.GrabFrame();
    CapturedLog log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(recorder.Stop());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Has("RaceVideoRecorder: joining the video into " + DesktopFile() + " failed")) << log.All();
    EXPECT_FALSE(Exists(Recording()));
    EXPECT_FALSE(Exists(DesktopFile()));
    // Covers leftovers under any other name as well, such as a numbered one.
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

TEST_F(RaceVideoRecorderTest, ARecordingThatCannotBeFinishedStillJoinsAndCleansUp)
{
    AddClip("intro.wmv", 3);
    AddClip("outro.wmv", 3);
    // Every byte written to the recording is refused.
    ASSERT_EQ(::symlink("/dev/full", Recording().c_str()), 0);
    PaintedRenderer painted(640, 480);
    RaceVideoRecorder recorder(&painted, 640, 480, 2048, 2, false);
    recorder.Start();
    // Opening /dev/full succeeds and writes to it fail for lack of space, so the start looks
    // normal and the trouble comes later.
    ASSERT_TRUE(recorder.IsWriting());
    for (int i = 0; i < 8; ++i)
        recorder.GrabFrame();
    CapturedLog log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(recorder.Stop());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(recorder.IsWriting());
    // The join was tried, and failed over the broken recording.
    EXPECT_TRUE(log.Has("RaceVideoRecorder: joining the video into " + DesktopFile() + " failed")) << log.All();
    EXPECT_FALSE(Exists(Recording()));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
    // Nothing is read any more.
    recorder.GrabFrame();
    // The count stays at the 8 grabs made before the stop; a grab afterwards doesn't touch the
    // renderer.
    EXPECT_EQ(painted.reads, 8);
}

// A missing video entry is a quiet no-op: no reads, no log line and no files.
TEST_F(RaceVideoRecorderTest, WithoutTheEditionsVideoEntryNothingIsRecorded)
{
    host.hasVideo = false;
    PaintedRenderer painted(640, 480);
    RaceVideoRecorder recorder(&painted, 640, 480, 2048, 2, false);
    CapturedLog log;
    recorder.Start();
    EXPECT_FALSE(recorder.IsWriting());
    for (int i = 0; i < 4; ++i)
        recorder.GrabFrame();
    EXPECT_EQ(painted.reads, 0);
    // Nothing was asked for, so the stop reports success, unlike the stop after a start that
    // failed.
    EXPECT_TRUE(recorder.Stop());
    EXPECT_TRUE(log.lines.empty()) << log.All();
    EXPECT_FALSE(Exists(Recording()));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

TEST_F(RaceVideoRecorderTest, AStartThatCannotBeginRecordsNothingAndLeavesAnEarlierRecordingAlone)
{
    struct Case
    {
        const char* what;
        int renderWidth;
        int renderHeight;
        bool music;
        const char* logged;
    };
    const Case cases[] = {
        {"the music cannot be read", 640, 480, false, "RaceVideoRecorder: could not begin writing main.wmv"},
        {"an empty render", 0, 0, true, "RaceVideoRecorder: cannot record 0 x 0 into 640 x 480"},
    };
    AddClip("intro.wmv", 3);
    AddClip("outro.wmv", 3);
    // Copied before the loop because the first case erases the entry; the second puts it back so
    // that the empty render alone makes its start fail.
    const std::string musicBytes = files->files["videoencoder/music.wma"];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.music)
            files->files["videoencoder/music.wma"] = musicBytes;
        else
            files->files.erase("videoencoder/music.wma");
        // A recording kept from before, say one made with "hqvideo".
        ASSERT_TRUE(WriteFileText(Recording(), "an earlier recording"));
        // The empty size comes from the renderer, while the recorder is still built for 640 x 480;
        // the logged message names both.
        PaintedRenderer painted(c.renderWidth, c.renderHeight);
        RaceVideoRecorder recorder(&painted, 640, 480, 2048, 2, false);
        CapturedLog log;
        testing::internal::CaptureStdout();
        recorder.Start();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(recorder.IsWriting());
        EXPECT_TRUE(log.Has(c.logged)) << log.All();
        for (int i = 0; i < 4; ++i)
            recorder.GrabFrame();
        EXPECT_EQ(painted.reads, 0);
        // The failed start is remembered and makes the stop report failure, even though there is
        // nothing to join.
        EXPECT_FALSE(recorder.Stop());
        EXPECT_EQ(recorder.GetVideoFileName(), "");
        // A start that fails must neither truncate the file already at the recording's path nor
        // let the stop clean it up.
        EXPECT_EQ(ReadFileText(Recording()), "an earlier recording");
        EXPECT_TRUE(std::filesystem::is_empty(desktop));
    }
}
