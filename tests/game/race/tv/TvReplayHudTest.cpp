// The TV mode's HUD: the racer's radar marker follows him through the
// replay, and the texts that run (the clock, the speed) show one value in
// all the frames that one averaged picture is made of.

#include "game/race/RaceHudSupport.h"

#include "engine/platform/TempDirectory.h"
#include "game/race/states/StateRaceReplay.h"
#include "game/race/tv/StateRaceTvGetGhost.h"
#include "game/race/tv/StateRaceTvMenu.h"
#include "game/race/tv/StateRaceTvReplay.h"
#include "game/race/tv/TvMode.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace RaceTesting;

namespace
{

// Checks two things by driving modes one update at a time. The marker test runs the real replay
// state on the fixture's own mode, moves a fake racer and compares the marker's position. The text
// test builds a separate TvMode, where ClockWriter stands in for the replay and rewrites both
// texts at every update. The expected text is taken on a picture's first frame and compared on the
// others, so each frame must run Update, the checks and Draw in that order.
class TvReplayHudTest : public RaceHudFixture
{
protected:
    void TearDown() override
    {
        // The state is changed while the mode still exists, before the base class tears down; a
        // null mode is skipped.
        if (mode)
            mode->SetState(&StateRaceTvMenu::ClassType());
        RaceHudFixture::TearDown();
    }
};

// Writes the name line's clock and the speed from the race clock at every
// update, as the replay does.
class ClockWriter : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    void Update(double) override
    {
        // The cast is unchecked, so this state may only be registered with a TvMode.
        auto* tv = static_cast<TvMode*>(GetMode());
        // Adding 0.5 before the truncating cast rounds to the nearest millisecond: 12.5 s gives
        // 12500.
        const int ms = static_cast<int>(tv->raceClock * 1000.0 + 0.5);
        if (Fm3::GuiDialog* line = tv->GetNameLine())
            line->SetElementText(Fm3::String("time"), tv->FormatTime(ms, 3), Fm3::GuiText::ClassType());
        if (auto* speed = dynamic_cast<Fm3::GuiDialog*>(tv->GetHudElement(RaceMode::HudPlayerSpeed)))
            speed->SetElementText(Fm3::String("kmh"), tv->FormatTime(ms, 0), Fm3::GuiText::ClassType());
    }
};
FM3_IMPLEMENT_TYPE(ClockWriter, "ClockWriter", Fm3::ModeState)

} // namespace

TEST_F(TvReplayHudTest, TheRacersMarkerFollowsHimThroughTheReplay)
{
    mode->RegisterState(new StateRaceTvReplay);
    mode->RegisterState(new StateRaceTvMenu);
    // The ghost has to be listed before the state is set, since the avatar is expected right after
    // SetState.
    mode->ghosts.push_back([](TestRaceMode* owner) {
        auto* racer = new FakeRacer(owner, "alice", nullptr);
        racer->SetRecorded(60000);
        return racer;
    });
    mode->SetState(&StateRaceTvReplay::ClassType());
    ASSERT_EQ(mode->GetAvatarCount(), 1);
    auto* racer = static_cast<FakeRacer*>(mode->GetAvatar(0));
    ASSERT_EQ(mode->GetFocusAvatar(), racer);
    Fm3::Spatial* marker = mode->GetRadarMarker(racer);
    ASSERT_NE(marker, nullptr);
    for (const Fm3::Vector3f& place : {Fm3::Vector3f(10.0f, 5.0f, 120.0f), Fm3::Vector3f(-15.0f, 2.0f, 480.0f)})
    {
        racer->place = place;
        mode->GetStack()->GetTop()->Update(0.0025);
        const Fm3::Vector3f p = marker->local.GetTranslate();
        // The marker is offset by 100 on both axes: x 10 gives -90 and z 120 gives 20. The height
        // is not compared.
        EXPECT_FLOAT_EQ(p.x, place.x - 100.0f);
        EXPECT_FLOAT_EQ(p.z, place.z - 100.0f);
    }
}

TEST_F(TvReplayHudTest, TheClockAndSpeedKeepTheirFirstFramesTextThroughEachPicture)
{
    const std::string folder = MakeTempDirectory("tvhud");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path previous = std::filesystem::current_path();
    // Pictures are saved to the current folder, so the test moves into a temporary one first.
    std::filesystem::current_path(folder);
    {
        TvMode tv(-1);
        ASSERT_TRUE(tv.Init(host.knownTrack, 3, 1));
        tv.RegisterState(new ClockWriter);
        tv.SetState(&ClockWriter::ClassType());
        tv.CreateHudLayout(2, false);
        ASSERT_NE(tv.GetNameLine(), nullptr);
        ASSERT_NE(tv.GetHudElement(RaceMode::HudPlayerSpeed), nullptr);
        tv.BeginRecording(Fm3::String("hud_"), StateRaceTvGetGhost::ImagesPerSecond,
                          StateRaceTvGetGhost::FramesPerImage);
        const int perImage = StateRaceTvGetGhost::FramesPerImage;
        // Three pictures' frames from 9.98 s on: the clock's tenths turn
        // within the first and the seconds within the second.
        tv.raceClock = 9.98;
        const auto clock = [&tv] {
            return SystemDoubles::Narrow(tv.FormatTime(static_cast<int>(tv.raceClock * 1000.0 + 0.5), 3));
        };
        std::vector<std::string> pictures;
        for (int frame = 0; frame < 3 * perImage; ++frame)
        {
            tv.Update(0.0);
            // Update has already moved the clock here, so the expected text is that of the
            // picture's first frame, not of the time before it.
            if (frame % perImage == 0)
                pictures.push_back(clock());
            SCOPED_TRACE(frame);
            const std::string& shown = pictures.back();
            EXPECT_EQ(Text(tv.GetNameLine(), "time"), shown);
            // The speed is formatted without decimals, so it must equal the clock text cut at the
            // point: " 0:12.500" would give " 0:12".
            EXPECT_EQ(Text(tv.GetHudElement(RaceMode::HudPlayerSpeed), "kmh"), shown.substr(0, shown.find('.')));
            // Draw counts the frame, so it comes last; earlier, the checks would run with the next
            // frame's number.
            tv.Draw();
        }
        ASSERT_EQ(pictures.size(), 3u);
        // With 16 frames a picture and 25 pictures a second, a frame adds 0.0025 s. The clock
        // reaches 10 s at the eighth frame, yet the first picture keeps its 0:09 text to the end.
        EXPECT_EQ(pictures[0].substr(0, 6), " 0:09.");
        EXPECT_EQ(pictures[2].substr(0, 6), " 0:10.");
        // Both pictures lie past 10 s, so differing texts show that the held value is renewed for
        // each picture.
        EXPECT_NE(pictures[1], pictures[2]);
        // Not recording: every frame shows its own time.
        tv.recordingImages = 0;
        tv.raceClock = 12.5;
        tv.Update(0.0);
        EXPECT_EQ(Text(tv.GetNameLine(), "time"), " 0:12.500");
        tv.CloseHudElements();
        tv.SetState(&StateRaceTvMenu::ClassType());
    }
    // The inner block has ended the TvMode by now; the old folder is restored before the temporary
    // one is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
