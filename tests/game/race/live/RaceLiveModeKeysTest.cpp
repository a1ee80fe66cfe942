// The live mode's frame and keys: the frame time limit, the developer and TV
// keys, the easter egg typed before the start, and the profile's keys polled
// into the own skier.

#include "game/race/live/RaceLiveModeSupport.h"

#include "engine/foundation/object/Main.h"
#include "engine/scene/animation/Mixer.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/Skier.h"
#include "game/race/live/StateRaceLiveFriend.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"

#include <algorithm>
#include <vector>

using namespace LiveTesting;

namespace
{

constexpr int KeyF1 = 0;
constexpr int KeyF2 = 1;
constexpr int KeyF3 = 2;
constexpr int KeyF4 = 3;
constexpr int KeyF5 = 4;
constexpr int KeyF6 = 5;
constexpr int KeyF7 = 6;
constexpr int KeyF8 = 7;
// One key id serves for the character keys in these tests; the character sent with the event tells
// '1' from '5'.
constexpr int CharacterKey = 56;
// The scan code the test system gives the right Shift key (key id 32).
constexpr int RightShiftScanCode = 1032;

class RaceLiveModeKeysTest : public LiveFixture
{
protected:
    // The mode is made only after the base fixture is up. Tests that change a profile or a
    // parameter call MakeMode again to get a mode with the new values.
    void SetUp() override
    {
        LiveFixture::SetUp();
        MakeMode(RaceLiveMode::Training);
    }

    // Matches a substring of a line, so a case can ask for "+liveChild" without knowing what else
    // the scene dump writes on that line.
    bool Logged(LineCapture& log, const std::string& part)
    {
        const std::vector<std::string> lines = log.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
};

// The weight of the mixer's first channel of the clip; -1 when none plays
// it.
class MixerWeights : public Fm3::Mixer
{
public:
    // Looks the clip's animation up by identity and returns the weight of the lowest channel that
    // plays it. The -1 matters to the callers: a result of 0 proves that the clip is playing
    // without weight, not that it is absent.
    static float Of(const Fm3::Mixer& mixer, int clip)
    {
        const Fm3::Animation* animation = mixer.GetAnimation(clip).Get();
        // The pointer to member is formed through the derived class, which C++ requires for a
        // protected member, but its type belongs to the base that declares it. So it can be
        // applied to a plain Mixer that is no MixerWeights, without a cast.
        const auto& channels = mixer.*(&MixerWeights::channels);
        for (int c = 0; c < channels.GetQuantity(); ++c)
        {
            if (channels[c].animation.Get() == animation)
                return channels[c].weight;
        }
        return -1.0f;
    }
};

} // namespace

TEST_F(RaceLiveModeKeysTest, AFrameAdvancesTheRaceByAtMostATenthOfASecond)
{
    InputRacer* own = mode->AddOwnRacer(&journal);
    own->physicsRunning = true;
    mode->mpAdStatistics = Ads();
    ASSERT_NE(mode->mpAdStatistics, nullptr);

    // 0.35 s is cut to the 0.1 s limit. The clock goes from 0 to exactly 0.1, so the plain
    // comparison holds.
    mode->Update(0.35);
    EXPECT_EQ(mode->raceClock, 0.1);
    // The race ads are measured through the focus racer's camera at the
    // race clock.
    EXPECT_EQ(Entries("ads Update"), (std::vector<std::string>{"ads Update camera 0.100000"}));

    // A frame below the limit counts in full: 0.1 + 0.04 = 0.14. The sum is rounded in binary,
    // hence the comparison with a tolerance.
    mode->Update(0.04);
    EXPECT_DOUBLE_EQ(mode->raceClock, 0.14);

    // Without a camera nothing is measured.
    journal.clear();
    // The focus racer and the own racer are both taken away, so the frame has no racer left to
    // take a camera from.
    mode->SetFocusAvatar(nullptr);
    mode->SetOwnSkier(nullptr);
    mode->Update(0.02);
    EXPECT_TRUE(Entries("ads").empty());
}

TEST_F(RaceLiveModeKeysTest, DeveloperAndTvKeysActOnRelease)
{
    // One key press and release with the modes it happens in, and the complete state expected
    // afterwards. Listing the unchanged values too catches a key that does more than its own
    // action.
    struct KeyCase
    {
        const char* what;
        bool developer;
        bool tv;
        bool shift;
        int keyId;
        char16_t character;
        // The bytes and values after the key (before: paused 0, step 0,
        // both GUI bytes 1, time scale 0, camera mode 9).
        int paused;
        // Set only by F1 with Shift in developer mode, which pauses as well; the step itself is
        // left to the next Update.
        int singleStep;
        int guiDraw;
        int guiDrawHud;
        int timeScale;
        // 9 is the starting value and no key leads to it, so 9 here means the key left the camera
        // alone, as '5' does.
        int camera;
        // What reached the own racer and the ad statistics after the key
        // itself (which the own racer gets first in developer mode), and a
        // part of a log line (empty: none expected).
        std::vector<std::string> notes;
        // A speed line named here must appear, and the other speed lines must not.
        std::string logged;
    };
    // clang-format off
    const KeyCase cases[] = {
        //                           dev    tv     shift  key           char  pa st gd gh ts cam
        {"F1 pauses",                 true,  false, false, KeyF1,        0,    1, 0, 1, 1, 0, 9, {}, ""},
        {"F1 with Shift: one step",   true,  false, true,  KeyF1,        0,    1, 1, 1, 1, 0, 9, {}, ""},
        {"F2 switches the GUI off",   true,  false, false, KeyF2,        0,    0, 0, 0, 1, 0, 9, {}, ""},
        {"F3 switches the HUD off",   true,  false, false, KeyF3,        0,    0, 0, 1, 0, 0, 9, {}, ""},
        {"F4 prints the ads",         true,  false, false, KeyF4,        0,    0, 0, 1, 1, 0, 9,
         {"ads PrintDebugOutput"}, ""},
        {"F4 with Shift: the scene",  true,  false, true,  KeyF4,        0,    0, 0, 1, 1, 0, 9,
         {}, "+liveChild"},
        {"F5 beams the own skier",    true,  false, false, KeyF5,        0,    0, 0, 1, 1, 0, 9,
         {"own beam"}, ""},
        {"F6 slows down",             true,  false, false, KeyF6,        0,    0, 0, 1, 1, -1, 9,
         {}, "speed -"},
        {"F6 with Shift: ad display", true,  false, true,  KeyF6,        0,    0, 0, 1, 1, 0, 9,
         {"ads ToggleDebugDisplay"}, ""},
        {"F7 back to normal",         true,  false, false, KeyF7,        0,    0, 0, 1, 1, 0, 9,
         {}, "speed normal"},
        {"F8 speeds up",              true,  false, false, KeyF8,        0,    0, 0, 1, 1, 1, 9,
         {}, "speed +"},
        {"'1' the main camera",       true,  false, false, CharacterKey, u'1', 0, 0, 1, 1, 0, 1, {}, ""},
        {"'2' camera 0",              true,  false, false, CharacterKey, u'2', 0, 0, 1, 1, 0, 0, {}, ""},
        {"'3' camera 2",              true,  false, false, CharacterKey, u'3', 0, 0, 1, 1, 0, 2, {}, ""},
        {"'4' camera 3",              true,  false, false, CharacterKey, u'4', 0, 0, 1, 1, 0, 3, {}, ""},
        {"'5' no camera",             true,  false, false, CharacterKey, u'5', 0, 0, 1, 1, 0, 9, {}, ""},
        // TV mode: the keys of the race's clock, GUI and cameras only; the
        // right Shift is no modifier there.
        {"TV: F1",                    false, true,  false, KeyF1,        0,    1, 0, 1, 1, 0, 9, {}, ""},
        {"TV: F1 with Shift pauses",  false, true,  true,  KeyF1,        0,    1, 0, 1, 1, 0, 9, {}, ""},
        {"TV: F2",                    false, true,  false, KeyF2,        0,    0, 0, 0, 1, 0, 9, {}, ""},
        {"TV: F4",                    false, true,  false, KeyF4,        0,    0, 0, 1, 1, 0, 9, {}, ""},
        {"TV: F5",                    false, true,  false, KeyF5,        0,    0, 0, 1, 1, 0, 9, {}, ""},
        {"TV: F6 with Shift slows",   false, true,  true,  KeyF6,        0,    0, 0, 1, 1, -1, 9,
         {}, "speed -"},
        {"TV: '3'",                   false, true,  false, CharacterKey, u'3', 0, 0, 1, 1, 0, 2, {}, ""},
        // Neither: nothing.
        {"player: F1",                false, false, false, KeyF1,        0,    0, 0, 1, 1, 0, 9, {}, ""},
        {"player: F6",                false, false, false, KeyF6,        0,    0, 0, 1, 1, 0, 9, {}, ""},
        {"player: '2'",               false, false, false, CharacterKey, u'2', 0, 0, 1, 1, 0, 9, {}, ""},
    };
    // clang-format on
    InputRacer* own = mode->AddOwnRacer(&journal);
    own->physicsRunning = true;
    mode->mpAdStatistics = Ads();
    // A named root with one named child gives F4 with Shift a scene to print; the child's name is
    // what the case looks for in the log.
    mode->sceneRoot = new Fm3::Node;
    mode->sceneRoot->SetName(Fm3::String("liveScene"));
    Fm3::Pointer<Fm3::Node> child(new Fm3::Node);
    child->SetName(Fm3::String("liveChild"));
    mode->sceneRoot->AttachChild(child);
    // The same mode and racer serve for the whole table, so each pass puts back what an earlier
    // key may have changed. Without that, F1 in one case would leave the next one paused.
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        application.developer = c.developer;
        application.tvMode = c.tv;
        // The Shift key is not sent as an event. Its state is put into the set of held device
        // keys, by scan code, before the key under test is pressed.
        system.deviceKeysDown.clear();
        if (c.shift)
            system.deviceKeysDown.insert(RightShiftScanCode);
        mode->paused = 0;
        mode->singleStepRequest = 0;
        mode->guiDraw = 1;
        mode->guiDrawHud = 1;
        mode->timeScaleIndex = 0;
        mode->cameraMode = 9;
        journal.clear();
        // A fresh capture for each case, so a speed line from an earlier case cannot satisfy or
        // spoil this one.
        LineCapture log;

        // Pressing alone changes nothing of the race.
        Fm3::KeyEvent down = Key(c.keyId, c.character, 1);
        mode->OnEvent(&down);
        EXPECT_EQ(mode->paused, 0);
        EXPECT_EQ(mode->guiDraw, 1);
        EXPECT_EQ(mode->timeScaleIndex, 0);
        EXPECT_EQ(mode->cameraMode, 9);
        // State 0 is the release, the event that carries the action.
        Fm3::KeyEvent up = Key(c.keyId, c.character, 0);
        mode->OnEvent(&up);

        EXPECT_EQ(mode->paused, c.paused);
        EXPECT_EQ(mode->singleStepRequest, c.singleStep);
        EXPECT_EQ(mode->guiDraw, c.guiDraw);
        EXPECT_EQ(mode->guiDrawHud, c.guiDrawHud);
        EXPECT_EQ(mode->timeScaleIndex, c.timeScale);
        EXPECT_EQ(mode->cameraMode, c.camera);
        std::vector<std::string> notes;
        // The developer racer gets the press and the release even though the mode acts only on the
        // release. For F5 the journal must read "own key 4 1", "own key 4 0", "own beam", in that
        // order. In the other modes the racer gets neither.
        if (c.developer)
        {
            notes.push_back("own key " + std::to_string(c.keyId) + " 1");
            notes.push_back("own key " + std::to_string(c.keyId) + " 0");
        }
        notes.insert(notes.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(journal, notes);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(Logged(log, c.logged));
        }
        // F6 must log "speed -" and neither of the other two lines; F6 with Shift, which toggles
        // the ad display, must log none of the three.
        for (const char* speed : {"speed -", "speed normal", "speed +"})
        {
            if (c.logged != speed)
            {
                EXPECT_FALSE(log.Contains(speed)) << speed;
            }
        }
    }
}

TEST_F(RaceLiveModeKeysTest, TheTimeScaleStopsAtThreeStepsEitherWay)
{
    application.developer = true;
    LineCapture log;
    // The index goes -1, -2, -3 and then stays at -3. The fourth press still logs its line, so the
    // count is 4 and not 3.
    for (int i = 0; i < 4; ++i)
        Press(KeyF6);
    EXPECT_EQ(mode->timeScaleIndex, -3);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "speed -"), 4);

    Press(KeyF7);
    EXPECT_EQ(mode->timeScaleIndex, 0);
    EXPECT_TRUE(log.Contains("speed normal"));

    // From 0 the first three presses reach 3 and the last two change nothing.
    for (int i = 0; i < 5; ++i)
        Press(KeyF8);
    EXPECT_EQ(mode->timeScaleIndex, 3);

    // F1 twice: paused and running again.
    Press(KeyF1);
    EXPECT_EQ(mode->paused, 1);
    Press(KeyF1);
    EXPECT_EQ(mode->paused, 0);

    // F1 with the right Shift: paused, the next frame advances one step.
    system.deviceKeysDown.insert(RightShiftScanCode);
    // The race is running again at this point, so this press both pauses it and asks for one step.
    // The Shift key may be let go before the frame, because the request is kept in the mode.
    Press(KeyF1);
    system.deviceKeysDown.clear();
    EXPECT_EQ(mode->paused, 1);
    // No frame has run yet in this test, so the clock is still 0. The paused frame adds SingleStep
    // in place of its own 0.05 s and uses the request up; the second frame then finds the race
    // simply paused.
    mode->Update(0.05);
    EXPECT_EQ(mode->raceClock, RaceMode::SingleStep);
    mode->Update(0.05);
    EXPECT_EQ(mode->raceClock, RaceMode::SingleStep) << "one step only";
}

TEST_F(RaceLiveModeKeysTest, TheProfileKeysDriveTheOwnSkier)
{
    // The profiles have to exist before the bindings can be written to the player's one.
    StartProfiles();
    // Bindings that tell the keys apart: 301 accelerate .. 307 carve.
    ProfileConfig::SetKeyAccel(player, 301);
    ProfileConfig::SetKeyBreak(player, 302);
    ProfileConfig::SetKeyLeft(player, 303);
    ProfileConfig::SetKeyRight(player, 304);
    ProfileConfig::SetKeyJump(player, 305);
    ProfileConfig::SetKeyCamera(player, 306);
    ProfileConfig::SetKeyCarve(player, 307);
    // The mode made in SetUp does not know these bindings, so a new one is made. Its keyCodes hold
    // them in the order accelerate, break, left, right, jump, camera, carve.
    MakeMode(RaceLiveMode::Training);
    EXPECT_EQ(std::vector<int>(mode->keyCodes, mode->keyCodes + RaceLiveMode::KeyCount),
              (std::vector<int>{301, 302, 303, 304, 305, 306, 307}));

    // Without an own skier nothing is polled, nothing changes.
    system.keysDown[301] = true;
    EXPECT_FALSE(mode->PollKeys());
    EXPECT_FALSE(mode->GetKeyState(RaceLiveMode::KeyAccelerate));
    system.keysDown.clear();

    InputRacer* own = mode->AddOwnRacer(&journal);
    struct Binding
    {
        int code;
        // The control numbers do not follow the order of the key codes: accelerate is key 0 but
        // control 2, left is key 2 but control 0. The camera's 306 is left out because it sets no
        // input.
        int control;
    } const bindings[] = {{301, 2}, {302, 3}, {303, 0}, {304, 1}, {305, 4}, {307, 5}};
    for (const Binding& b : bindings)
    {
        SCOPED_TRACE(b.code);
        journal.clear();
        system.keysDown[b.code] = true;
        EXPECT_TRUE(mode->PollKeys());
        // PollKeys compares with the state of the last poll, so a key that is simply held counts
        // as no change and sends nothing.
        EXPECT_FALSE(mode->PollKeys()) << "no change, no input";
        system.keysDown.erase(b.code);
        EXPECT_TRUE(mode->PollKeys());
        EXPECT_EQ(journal, (std::vector<std::string>{"own input " + std::to_string(b.control) + " 1",
                                                     "own input " + std::to_string(b.control) + " 0"}));
    }

    // Two keys at once; ResetKeys counts them up again, so the next poll
    // sees them go down once more.
    journal.clear();
    system.keysDown[301] = true;
    system.keysDown[303] = true;
    EXPECT_TRUE(mode->PollKeys());
    // ResetKeys only forgets that the keys are down and sends the racer no release. That is why
    // the journal shows each press twice with no "0" entry between, and why keys still held are
    // sent again at the next poll.
    mode->ResetKeys();
    EXPECT_FALSE(mode->GetKeyState(RaceLiveMode::KeyAccelerate));
    EXPECT_TRUE(mode->PollKeys());
    EXPECT_EQ(journal,
              (std::vector<std::string>{"own input 2 1", "own input 0 1", "own input 2 1", "own input 0 1"}));
    // This poll takes in the two releases, so that in the next part only the camera key changes.
    // Its journal entries are dropped just below.
    system.keysDown.clear();
    mode->PollKeys();

    // The camera key: on press, in camera mode 1, the focus racer's chase
    // camera advances and the profile keeps it.
    journal.clear();
    // The camera mode is not set here, so this part relies on a new mode starting in camera mode
    // 1.
    own->chaseMode = 2;
    system.keysDown[306] = true;
    EXPECT_TRUE(mode->PollKeys());
    EXPECT_EQ(own->chaseMode, 3);
    EXPECT_EQ(ProfileConfig::GetCameraMode(player), 3);
    system.keysDown.clear();
    // The release is still a change and makes PollKeys return true, although it leaves the camera
    // as it is.
    EXPECT_TRUE(mode->PollKeys());
    EXPECT_EQ(own->chaseMode, 3) << "the release does not advance it";
    mode->cameraMode = 0;
    system.keysDown[306] = true;
    // True again because the key went down; the return value tells of key changes and not of a
    // camera change.
    EXPECT_TRUE(mode->PollKeys());
    EXPECT_EQ(own->chaseMode, 3) << "only in camera mode 1";
    EXPECT_EQ(ProfileConfig::GetCameraMode(player), 3);
    EXPECT_TRUE(journal.empty()) << "the camera key sets no input";
}

TEST_F(RaceLiveModeKeysTest, TheEasterEggIsTypedBeforeTheStart)
{
    InputRacer* own = mode->AddOwnRacer(&journal);
    const std::string trigger = "******* TRIGGER EASTEREGG *************";
    // The sequence is kept in lower case; typed letters match it in either case.
    EXPECT_EQ(mode->GetEasterEgg(), Fm3::String("plovnk"));

    struct EggCase
    {
        const char* what;
        std::u16string typed;
        bool physicsRunning;
        int triggers;
        // The number of letters matched so far, 0 to 6. In "plovxnk" it climbs to 4, the x sets it
        // back to 0, and n and k do not begin the sequence. After a full match it stays at 6 while
        // letters follow, so "plovnkplovnk" fires once; a space sets it to 0, and the word can
        // fire again.
        int position;
    } const cases[] = {
        {"in capitals", u"PLOVNK", false, 1, 6},
        {"in lower case", u"plovnk", false, 1, 6},
        {"after other letters", u"xyplovnk", false, 1, 6},
        {"a digit in the middle restarts it", u"plo1vnk", false, 0, 0},
        {"a digit in the middle, then all of it", u"plo1plovnk", false, 1, 6},
        {"a wrong letter in the middle", u"plovxnk", false, 0, 0},
        {"twice without a reset fires once", u"plovnkplovnk", false, 1, 6},
        {"twice with a space between fires twice", u"plovnk plovnk", false, 2, 6},
        {"five letters", u"plovn", false, 0, 5},
        {"while the physics runs nothing counts", u"plovnk", true, 0, 0},
    };
    for (const EggCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Most cases end at 5 or 6, and the next one would carry on from there if the position
        // were not put back.
        mode->easterEggPosition = 0;
        own->physicsRunning = c.physicsRunning;
        LineCapture log;
        Type(c.typed);
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), trigger), c.triggers);
        EXPECT_EQ(mode->easterEggPosition, c.position);
    }

    // Pressed keys alone do not count; nor does anything without an own
    // skier.
    mode->easterEggPosition = 0;
    own->physicsRunning = false;
    // 'p' is the first letter of the sequence, so it would move the position to 1 if a press
    // counted.
    Fm3::KeyEvent pressed = Key(CharacterKey, u'p', 1);
    mode->OnEvent(&pressed);
    EXPECT_EQ(mode->easterEggPosition, 0);
    mode->SetOwnSkier(nullptr);
    // These letters match the start of the sequence and would give 3 with an own skier.
    Type(u"plo");
    EXPECT_EQ(mode->easterEggPosition, 0);
}

TEST_F(RaceLiveModeKeysTest, TheEasterEggAnimatesTheOwnSkierUntilTheNextState)
{
    Fm3::Main::Initialize();
    DemoData::DemoAvatarSettings settings(DemoData::SkierSceneBuilder::Build(),
                                          DemoData::SkierSceneBuilder::BuildClips());
    settings.Install();
    Fm3::Pointer<PlayerData> playerData(new PlayerData);
    auto* skier = dynamic_cast<Fm3::Skier*>(mode->CreateOwnSkier(playerData, 0));
    ASSERT_NE(skier, nullptr);
    EXPECT_EQ(mode->GetOwnSkier(), skier);
    EXPECT_EQ(mode->GetAvatar(0), skier);
    ASSERT_TRUE(skier->IsSetUp());
    // Letters count only while the own skier's physics is not running, so a skier without physics
    // is a condition for the typing below.
    ASSERT_FALSE(skier->HasPhysics());
    Fm3::SkierController* controller = skier->GetController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetMixer(), nullptr);
    // The start animations play, so the blend shows in the mixer.
    controller->StartStartAnimation(0.0);
    controller->StartGoAnimation(0.0);
    const int lookBack = settings.GetSkierAnimations().lookBackAnimation;
    // Exactly 0 and not -1: the look back clip is already in the mixer but has no weight. The
    // easter egg then raises this weight to 1.
    EXPECT_EQ(MixerWeights::Of(*controller->GetMixer(), lookBack), 0.0f);

    LineCapture log;
    Type(u"PLOVNK");
    EXPECT_TRUE(log.Contains("******* TRIGGER EASTEREGG *************"));
    EXPECT_TRUE(skier->GetEasterEggAnimation());
    EXPECT_EQ(MixerWeights::Of(*controller->GetMixer(), lookBack), 1.0f);

    // A state that keeps the racers (the start menu removes them).
    mode->SetState(&StateRaceLiveFriend::ClassType());
    EXPECT_FALSE(skier->GetEasterEggAnimation());
    EXPECT_EQ(MixerWeights::Of(*controller->GetMixer(), lookBack), 0.0f);
    EXPECT_TRUE(mode->IsTopState(&StateRaceLiveFriend::ClassType()));

    // Removing the racers has to clear the own skier too, or the mode would keep a pointer to a
    // racer it no longer has.
    mode->RemoveAllAvatars();
    EXPECT_EQ(mode->GetOwnSkier(), nullptr);
}

TEST_F(RaceLiveModeKeysTest, TheEasterEggSequenceIsASetting)
{
    struct SettingCase
    {
        const char* value;
        // A setting counts only if it has exactly six letters, and it is lowered first: "QwErTy"
        // gives "qwerty". Five or seven characters, a digit among them or an empty text leave the
        // built-in sequence in force.
        const char* sequence;
    } const cases[] = {
        {nullptr, "plovnk"},   {"QwErTy", "qwerty"}, {"abcde", "plovnk"},
        {"abcdefg", "plovnk"}, {"abc1ef", "plovnk"}, {"", "plovnk"},
    };
    // The case without a setting has to stay first. A parameter set by one case is not taken back,
    // only overwritten by the next.
    for (const SettingCase& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        if (c.value)
            application.parameters.Set(Fm3::String("easteregg"), Fm3::String(c.value));
        MakeMode(RaceLiveMode::Training);
        EXPECT_EQ(mode->GetEasterEgg(), Fm3::String(c.sequence));
    }

    // The set sequence is the one that fires.
    application.parameters.Set(Fm3::String("easteregg"), Fm3::String("QwErTy"));
    MakeMode(RaceLiveMode::Training);
    mode->AddOwnRacer(&journal);
    LineCapture log;
    // The built-in word no longer fires. None of its letters is a q, so the position is still 0
    // when the right word is typed.
    Type(u"plovnk");
    EXPECT_FALSE(log.Contains("******* TRIGGER EASTEREGG *************"));
    Type(u"qwerty");
    EXPECT_TRUE(log.Contains("******* TRIGGER EASTEREGG *************"));
}
