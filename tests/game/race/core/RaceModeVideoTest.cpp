// The race mode's video capture: the settings it records with, the frames it
// grabs while drawing, and the recording "hqvideo" leaves as it is.

#include "game/race/video/VideoTestSupport.h"

#include "engine/foundation/core/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace VideoTesting;

namespace
{

// Draws a race mode into a painted renderer while it records, then reads the video back to count
// its frames. StartVideoCapture makes the recorder and picks the sub-frame count, each unpaused
// Draw adds one sub-frame, and StopVideoCapture finishes the file, so the frames expected are
// draws divided by sub-frames. A joined desktop video reads as three parts: intro, recording,
// outro. The renderer is shared through the system object, so each test installs its own and puts
// the fixture's back before its own goes out of scope.
class RaceModeVideoTest : public VideoFixture
{
protected:
    // Starts recording with the encoder's chatter on standard output
    // swallowed.
    static void StartCapture(RaceTesting::TestRaceMode& mode, int quality)
    {
        // Has to be set first: without it StartVideoCapture makes no recorder, as the "not
        // recording" case shows.
        mode.recording = 1;
        testing::internal::CaptureStdout();
        mode.StartVideoCapture(quality);
        testing::internal::GetCapturedStdout();
    }
    // Clips of two frames each before and after every joined recording.
    void AddIntroAndOutro()
    {
        AddClip("intro.wmv", 2);
        AddClip("outro.wmv", 2);
    }
};

} // namespace

TEST_F(RaceModeVideoTest, StartVideoCaptureChoosesTheRecordingSettings)
{
    struct Case
    {
        const char* what;
        bool recording;
        bool hqVideo;
        int quality;
        int subFramesBefore;
        // Expected; no recorder when bitRate is 0.
        int subFrames;
        int width;
        int height;
        int bitRate;
        bool highQuality;
    };
    // Quality 0 gives 2 sub-frames and quality 1 gives 4, while 5 leaves the count alone; that row
    // starts from 3 so that a kept value stands out. The hqvideo row asks for quality 0 and still
    // gets 4, at the renderer's size.
    const Case cases[] = {
        {"quality 0", true, false, 0, 1, 2, 640, 480, 2048000, false},
        {"quality 1", true, false, 1, 1, 4, 640, 480, 2048000, false},
        {"another quality keeps the count", true, false, 5, 3, 3, 640, 480, 2048000, false},
        {"hqvideo at 1024 x 768", true, true, 0, 1, 4, 1024, 768, 15728000, true},
        {"not recording", false, false, 1, 1, 1, 0, 0, 0, false},
    };
    // Without the edition's video entry nothing is written.
    host.hasVideo = false;
    // Larger than 640 x 480, so the rows without hqvideo show that their size does not come from
    // the renderer.
    PaintedRenderer painted(1024, 768);
    system.renderer = &painted;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.hqVideo = c.hqVideo;
        RaceTesting::TestRaceMode mode(&journal);
        mode.recording = c.recording;
        mode.subFrames = c.subFramesBefore;
        mode.StartVideoCapture(c.quality);
        EXPECT_EQ(mode.subFrames, c.subFrames);
        if (c.bitRate == 0)
        {
            EXPECT_EQ(mode.mpRecorder, nullptr);
            continue;
        }
        ASSERT_NE(mode.mpRecorder, nullptr);
        EXPECT_EQ(mode.mpRecorder->GetSubFrames(), c.subFrames);
        EXPECT_EQ(mode.mpRecorder->GetVideoWidth(), c.width);
        EXPECT_EQ(mode.mpRecorder->GetVideoHeight(), c.height);
        EXPECT_EQ(mode.mpRecorder->GetBitRate(), c.bitRate);
        EXPECT_EQ(mode.mpRecorder->IsHighQuality(), c.highQuality);
        mode.StopVideoCapture();
        EXPECT_EQ(mode.mpRecorder, nullptr);
        // Stopping resets the count to 1 rather than to its value before the start: the row that
        // began with 3 also ends at 1.
        EXPECT_EQ(mode.subFrames, 1);
    }
    system.renderer = &renderer;
}

TEST_F(RaceModeVideoTest, DrawingGrabsWhileRecordingAndHqVideoKeepsTheRecording)
{
    host.hqVideo = true;
    PaintedRenderer painted(1024, 768);
    system.renderer = &painted;
    {
        RaceTesting::TestRaceMode mode(&journal);
        StartCapture(mode, 0);
        ASSERT_NE(mode.mpRecorder, nullptr);
        ASSERT_TRUE(mode.mpRecorder->IsWriting());
        // Every drawn frame is a sub-frame, none while paused.
        for (int i = 0; i < 8; ++i)
            mode.Draw();
        mode.paused = 1;
        mode.Draw();
        EXPECT_EQ(painted.reads, 8);
        mode.paused = 0;
        mode.StopVideoCapture();
        EXPECT_EQ(mode.mpRecorder, nullptr);
    }
    system.renderer = &renderer;

    std::vector<std::string> codecs;
    // With 4 sub-frames to a frame, 8 draws make 2 frames. One more grab during the pause might
    // not show in this count, which is why the reads are checked as well.
    EXPECT_EQ(CheckParts(VideoTimes(Recording(), &codecs), {2}), "");
    EXPECT_EQ(codecs, (std::vector<std::string>{"wmv2", "wmav2"}));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

TEST_F(RaceModeVideoTest, TheRaceModeStopsARunningRecordingWhenItEnds)
{
    AddIntroAndOutro();
    PaintedRenderer painted(640, 480);
    system.renderer = &painted;
    {
        // The mode goes out of scope with no StopVideoCapture call, so its destructor has to
        // finish and join the recording: 6 draws at 2 sub-frames make the 3 frames in the middle.
        RaceTesting::TestRaceMode mode(&journal);
        StartCapture(mode, 0);
        for (int i = 0; i < 6; ++i)
            mode.Draw();
    }
    system.renderer = &renderer;
    EXPECT_EQ(CheckParts(VideoTimes(DesktopFile()), {2, 3, 2}), "");
    EXPECT_FALSE(std::filesystem::exists(Recording()));
}

TEST_F(RaceModeVideoTest, StartingAgainStopsTheRunningRecordingFirst)
{
    AddIntroAndOutro();
    PaintedRenderer painted(640, 480);
    system.renderer = &painted;
    {
        RaceTesting::TestRaceMode mode(&journal);
        StartCapture(mode, 0);
        for (int i = 0; i < 4; ++i)
            mode.Draw();
        // The first recording is finished and joined before the second one.
        StartCapture(mode, 1);
        EXPECT_EQ(CheckParts(VideoTimes(DesktopFile()), {2, 2, 2}), "");
        // Quality 1 takes effect for the new recording, so the 12 draws that follow make 12 / 4 =
        // 3 frames.
        EXPECT_EQ(mode.subFrames, 4);
        for (int i = 0; i < 12; ++i)
            mode.Draw();
        mode.StopVideoCapture();
    }
    system.renderer = &renderer;
    // The first video still holds the plain file name, so the second one is saved under "-2".
    EXPECT_EQ(CheckParts(VideoTimes(DesktopFile("-2")), {2, 3, 2}), "");
}

// A video that cannot be saved is told to the player in a box, and nothing
// of it is left behind; a saved one is told in a box too, whose text names
// its file.
TEST_F(RaceModeVideoTest, AnExportIsToldInAMessageBoxWithItsFileOrAsFailed)
{
    for (const bool broken : {false, true})
    {
        SCOPED_TRACE(broken ? "a broken outro" : "a whole export");
        AddIntroAndOutro();
        if (broken)
            files->files["videoencoder/outro.wmv"] = "not a video";
        // Leftovers of the first round would spoil the second: the old message would count as a
        // saved video, and the old file would look like one kept from the broken export.
        journal.clear();
        std::filesystem::remove(DesktopFile());
        PaintedRenderer painted(640, 480);
        system.renderer = &painted;
        std::u16string text = u"saved as [videofile]: [videoname] in [videofolder].";
        {
            RaceTesting::TestRaceMode mode(&journal);
            StartCapture(mode, 0);
            for (int i = 0; i < 4; ++i)
                mode.Draw();
            testing::internal::CaptureStdout();
            mode.StopVideoCapture();
            testing::internal::GetCapturedStdout();
            // Has to come after the stop, which settles the file's name, and while the mode still
            // exists.
            mode.ReplaceTokens(text);
        }
        system.renderer = &renderer;
        const bool told =
            std::find(journal.begin(), journal.end(), "ShowMessageBox message_video_failed") != journal.end();
        EXPECT_EQ(told, broken);
        const bool saved =
            std::find(journal.begin(), journal.end(), "ShowMessageBox message_video_saved") != journal.end();
        EXPECT_EQ(saved, !broken);
        const std::filesystem::path file = std::filesystem::absolute(DesktopFile()).lexically_normal();
        std::u16string named;
        Fm3::Utf8ToWide(named, ("saved as " + file.string() + ": " + file.filename().string() + " in " +
                                file.parent_path().string() + ".")
                                   .c_str());
        // Compared as a yes or no, because after a failed export the text must not name the file,
        // whatever else it holds.
        EXPECT_EQ(text == named, !broken);
        EXPECT_FALSE(std::filesystem::exists(Recording()));
        EXPECT_EQ(std::filesystem::exists(DesktopFile()), !broken);
    }
}
