// The race mode's HUD: the race-time texts, the elements of each layout,
// hiding and showing again, the radar's map and markers, and the banners.

#include "game/race/RaceHudSupport.h"

#include <climits>
#include <cmath>

using namespace RaceTesting;

namespace
{

class RaceTimeTextTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    // The base classes are constructed before this member, so the journal exists when the mode
    // takes its address. Formatting needs no Init and no HUD.
    TestRaceMode mode{&journal};
};

class RaceModeHudTest : public RaceHudFixture
{
protected:
    // The radar map's scale across (x) and down (z) the view.
    float ScaleX() const { return mode->GetRadarRoot()->local.GetRotate()(0, 0); }
    // Row 1, column 2: the map's z, which runs down the slope, becomes the view's y.
    float ScaleZ() const { return mode->GetRadarRoot()->local.GetRotate()(1, 2); }
};

} // namespace

TEST_F(RaceTimeTextTest, TimesAndDifferencesAreWrittenWithTheirSignsAndTruncatedFractions)
{
    struct TimeCase
    {
        bool difference;
        int ms;
        // Used for times only; FormatTimeDiff takes no such argument and chooses its own fraction.
        int decimals;
        const char* text;
    };
    // 83456 ms is 1 min 23 s 456 ms. Digits are cut, not rounded, so 83999 with one decimal stays
    // 1:23.9, and a negative count means no decimals. The magnitude of INT_MIN, 2147483648, does
    // not fit in an int, yet has to come out as 35791 min 23.648 s. A difference below 60000 shows
    // seconds with three decimals, from there on minutes and whole seconds: -61500 loses its half
    // second. Zero counts as positive.
    const TimeCase cases[] = {
        {false, 83456, 1, " 1:23.4"},
        {false, 83456, 3, " 1:23.456"},
        {false, 83456, 0, " 1:23"},
        {false, -5000, 2, "-0:05.00"},
        {false, 83999, 1, " 1:23.9"},
        {false, 0, 1, " 0:00.0"},
        {false, 83456, -2, " 1:23"},
        {false, 600000, 1, " 10:00.0"},
        {false, INT_MIN, 3, "-35791:23.648"},
        {true, -1234, 0, "- 1.234"},
        {true, 61000, 0, "+ 1:01"},
        {true, 60000, 0, "+ 1:00"},
        {true, 59999, 0, "+ 59.999"},
        {true, 0, 0, "+ 0.000"},
        {true, -61500, 0, "- 1:01"},
    };
    for (const TimeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.ms) + (c.difference ? " difference" : " time"));
        const std::u16string text = c.difference ? mode.FormatTimeDiff(c.ms) : mode.FormatTime(c.ms, c.decimals);
        EXPECT_EQ(SystemDoubles::Narrow(text), c.text);
    }
}

TEST_F(RaceModeHudTest, EachLayoutShowsItsElements)
{
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    struct LayoutCase
    {
        int layout;
        // Whether the layout may show a ghost line. Layout 2 has none even when this is true.
        bool withGhost;
        // Shown: PlayerName, PlayerNameStarting, PlayerTime, PlayerSpeed,
        // GhostName, GhostNameStarting; radar open.
        bool name, nameStarting, time, speed, ghost, ghostStarting, radar;
    };
    // One mode goes through all rows, so each row also checks that what the row before showed, and
    // this one lacks, is gone. Layout 5 appears with and without a ghost, and only the ghost name
    // differs. Layout 0 shows nothing.
    const LayoutCase cases[] = {
        {1, true, false, true, false, false, false, true, true},
        {2, true, false, false, true, true, false, false, true},
        {3, true, true, false, false, true, true, false, true},
        {4, true, true, false, false, false, true, false, false},
        {5, true, true, false, false, true, true, false, true},
        {5, false, true, false, false, true, false, false, true},
        {1, false, false, true, false, false, false, false, true},
        {0, true, false, false, false, false, false, false, false},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + (c.withGhost ? " with ghost" : ""));
        mode->CreateHudLayout(c.layout, c.withGhost);
        EXPECT_EQ(mode->GetHudLayout(), c.layout);
        EXPECT_EQ(Shown(RaceMode::HudPlayerName), c.name);
        EXPECT_EQ(Shown(RaceMode::HudPlayerNameStarting), c.nameStarting);
        EXPECT_EQ(Shown(RaceMode::HudPlayerTime), c.time);
        EXPECT_EQ(Shown(RaceMode::HudPlayerSpeed), c.speed);
        EXPECT_EQ(Shown(RaceMode::HudGhostName), c.ghost);
        EXPECT_EQ(Shown(RaceMode::HudGhostNameStarting), c.ghostStarting);
        // The radar is tested for being there, not for being shown, since a layout without it
        // closes it where the other elements are only hidden.
        EXPECT_EQ(mode->GetHudElement(RaceMode::HudRadar) != nullptr, c.radar);
        // The name line prefers "PlayerName", then "PlayerTime", then the
        // starting line.
        Fm3::GuiElement* nameLine = c.name           ? mode->GetHudElement(RaceMode::HudPlayerName)
                                    : c.time         ? mode->GetHudElement(RaceMode::HudPlayerTime)
                                    : c.nameStarting ? mode->GetHudElement(RaceMode::HudPlayerNameStarting)
                                                     : nullptr;
        // The rows reach each choice: layout 3 gives the name, layout 2 the time, layout 1 the
        // starting line and layout 0 null.
        EXPECT_EQ(mode->GetNameLine(), nameLine);
        Fm3::GuiElement* ghostLine = c.ghost           ? mode->GetHudElement(RaceMode::HudGhostName)
                                     : c.ghostStarting ? mode->GetHudElement(RaceMode::HudGhostNameStarting)
                                                       : nullptr;
        EXPECT_EQ(mode->GetGhostLine(), ghostLine);
        gui->Update(0.0);
    }
}

TEST_F(RaceModeHudTest, AHiddenElementIsShownAgainAndTheRadarIsClosed)
{
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    EXPECT_TRUE(mode->CreateHudLayout(2, false));
    gui->Update(0.0);
    Fm3::GuiElement* time = mode->GetHudElement(RaceMode::HudPlayerTime);
    Fm3::GuiElement* speed = mode->GetHudElement(RaceMode::HudPlayerSpeed);
    // Used below only as an address to compare with, because the dialog may no longer exist once
    // it has been closed.
    Fm3::GuiElement* radar = mode->GetHudElement(RaceMode::HudRadar);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(radar, nullptr);

    // Layout 4: the time line and the speed are hidden, not closed; the
    // radar is closed.
    EXPECT_TRUE(mode->CreateHudLayout(4, false));
    gui->Update(0.0);
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudPlayerTime), time);
    EXPECT_FALSE(Shown(time));
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudPlayerSpeed), speed);
    EXPECT_FALSE(Shown(speed));
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudRadar), nullptr);
    EXPECT_EQ(mode->GetRadarRoot(), nullptr);
    // Clearing the mode's pointer is not enough; the closed radar must also have left the gui's
    // stack.
    for (int i = 0; i < gui->GetStackQuantity(); ++i)
        EXPECT_NE(gui->GetDialog(i), radar);

    // Back to racing: the same elements shown again, a new radar.
    const int before = gui->GetStackQuantity();
    EXPECT_TRUE(mode->CreateHudLayout(2, false));
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudPlayerTime), time);
    EXPECT_TRUE(Shown(time));
    EXPECT_TRUE(Shown(speed));
    EXPECT_NE(mode->GetHudElement(RaceMode::HudRadar), nullptr);
    gui->Update(0.0);
    // The hidden time line and speed were still in the stack when it was counted, so showing them
    // adds nothing and the new radar accounts for the one more.
    EXPECT_EQ(gui->GetStackQuantity(), before + 1);

    // The same layout again shows nothing anew: no advertisement places.
    EXPECT_FALSE(mode->CreateHudLayout(2, false));
    // Unlike a change of layout, this gives up the hidden and shown elements alike, so the time
    // line's pointer is null afterwards too.
    mode->CloseHudElements();
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudPlayerTime), nullptr);
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudRadar), nullptr);
}

TEST_F(RaceModeHudTest, TheGhostLinesTakeTheGhostColour)
{
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    mode->CreateHudLayout(1, true);
    const Fm3::ColorRGBA ghost = gui->ParseColor(Fm3::String("ghost"));
    Fm3::GuiElement* line = mode->GetHudElement(RaceMode::HudGhostNameStarting);
    // Both background parts have to be tinted. Alpha is not compared, only red, green and blue.
    for (const char* id : {"bg1", "bg2"})
    {
        const Fm3::ColorRGBA tint = Tint(line, id);
        EXPECT_FLOAT_EQ(tint.r, ghost.r) << id;
        EXPECT_FLOAT_EQ(tint.g, ghost.g) << id;
        EXPECT_FLOAT_EQ(tint.b, ghost.b) << id;
    }
}

TEST_F(RaceModeHudTest, TheRadarMapFillsTheViewTwiceAsWideOnTrack20)
{
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    mode->CreateHudLayout(2, false);
    ASSERT_NE(mode->GetRadarRoot(), nullptr);
    Fm3::GuiModel* view = mode->GetRadarView();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->GetWidth(), 0.0f);
    // The map is 40 wide and 600 long, and each axis is fitted on its own: a view 120 wide would
    // give a scale of 3 across, whatever its height.
    EXPECT_FLOAT_EQ(ScaleX(), view->GetWidth() / 40.0f);
    EXPECT_FLOAT_EQ(ScaleZ(), view->GetHeight() / 600.0f);
    // The map's corner lands on the view's origin, its height in the depth.
    const Fm3::Vector3f corner =
        mode->GetRadarRoot()->local.ApplyForward(Fm3::Vector3f(-20.0f, -500.0f, 0.0f));
    // The map's left edge is at x -20, its upper end at z 0 and its height at -500. All three have
    // to be moved to 0, not just scaled.
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-5f);
    // Kept as a number because the radar it was read from is closed on the next line.
    const float normal = ScaleX();
    mode->CloseHudElements();

    host.knownTrack = 20;
    ASSERT_TRUE(mode->Init(20, 0, 1));
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    mode->CreateHudLayout(2, false);
    ASSERT_NE(mode->GetRadarRoot(), nullptr);
    // Only the scale across doubles on track 20; the scale down the slope stays as it was.
    EXPECT_FLOAT_EQ(ScaleX(), 2.0f * normal);
    EXPECT_FLOAT_EQ(ScaleZ(), view->GetHeight() / 600.0f);
}

TEST_F(RaceModeHudTest, AReopenedRadarDrawsTheMapAtItsPlace)
{
    // A restart closes the radar and opens a new one at once, while the
    // closed one may still be going; the new one shows the map where the
    // first one did, however the closing ends, and the scene's map is
    // never taken out of the scene.
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    struct ReopenCase
    {
        const char* what;
        // Whether the gui gets an update between closing the old radar and opening the new one.
        bool settleBetween;
    };
    const ReopenCase cases[] = {{"reopened at once", false}, {"reopened after the closing", true}};
    mode->CreateHudLayout(1, false);
    gui->Update(0.0);
    ASSERT_NE(mode->GetRadarRoot(), nullptr);
    // World positions are current only after this update, so it has to come before the map's place
    // is read, here and in the loop.
    mode->GetRadarRoot()->UpdateTransformsAndBounds(0.0, true);
    ASSERT_GT(mode->GetRadarRoot()->GetQuantity(), 0);
    // The map is the root's first child; the markers come after it.
    const Fm3::Vector3f first = mode->GetRadarRoot()->GetChild(0)->world.GetTranslate();
    for (const ReopenCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Layout 0 has no radar, so it closes the open one, and the return to layout 1 has to make
        // another.
        mode->CreateHudLayout(0, false);
        if (c.settleBetween)
            gui->Update(0.0);
        mode->CreateHudLayout(1, false);
        // Several updates give a closing that is still under way the chance to take effect before
        // the map is checked.
        for (int frame = 0; frame < 3; ++frame)
            gui->Update(0.5);
        Fm3::Node* root = mode->GetRadarRoot();
        ASSERT_NE(root, nullptr);
        ASSERT_GT(root->GetQuantity(), 0);
        Fm3::Spatial* map = root->GetChild(0);
        ASSERT_NE(map, nullptr);
        // A node has one parent. This check and the next hold together only if the radar draws a
        // map object of its own, and the old radar's closing must not detach it from the new root.
        EXPECT_EQ(map->GetParent(), root);
        // The scene's own map stays where the scene has it.
        EXPECT_EQ(radarMap->GetParent(), mode->sceneRoot.Get());
        root->UpdateTransformsAndBounds(0.0, true);
        const Fm3::Vector3f again = map->world.GetTranslate();
        EXPECT_FLOAT_EQ(again.x, first.x);
        EXPECT_FLOAT_EQ(again.y, first.y);
        EXPECT_FLOAT_EQ(again.z, first.z);
    }
}

TEST_F(RaceModeHudTest, AMapWithoutExtentIsDrawnAtScaleOne)
{
    AddNamedRacer("player");
    mode->SetFocusAvatar(mode->GetAvatar(0));
    struct MapCase
    {
        const char* what;
        // The map's ends across (x) and down the slope (z). Equal ends mean that the axis has no
        // extent.
        float x0, x1, z0, z1;
        bool flatX, flatZ;
    };
    const MapCase cases[] = {
        {"a line down the slope", 5.0f, 5.0f, 0.0f, 600.0f, true, false},
        {"a line across", -20.0f, 20.0f, 30.0f, 30.0f, false, true},
        {"a single point", 5.0f, 5.0f, 30.0f, 30.0f, true, true},
    };
    for (const MapCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The radar is closed at this point in every pass, so the layout below builds its scale
        // from the new map.
        SetRadarMap(c.x0, c.x1, c.z0, c.z1);
        mode->CreateHudLayout(2, false);
        ASSERT_NE(mode->GetRadarRoot(), nullptr);
        // Dividing the view's size by an extent of 0 would give infinity here and spoil the
        // translation as well.
        EXPECT_TRUE(std::isfinite(ScaleX()));
        EXPECT_TRUE(std::isfinite(ScaleZ()));
        EXPECT_TRUE(std::isfinite(mode->GetRadarRoot()->local.GetTranslate().x));
        EXPECT_TRUE(std::isfinite(mode->GetRadarRoot()->local.GetTranslate().y));
        // A flat axis falls back to exactly 1. The scale of the other axis only has to be finite.
        if (c.flatX)
        {
            EXPECT_EQ(ScaleX(), 1.0f);
        }
        if (c.flatZ)
        {
            EXPECT_EQ(ScaleZ(), 1.0f);
        }
        // Closes the radar; with layout 2 still in place, asking for it again would show nothing
        // anew.
        mode->CreateHudLayout(0, false);
    }
}

TEST_F(RaceModeHudTest, GhostMarkersAreOnTheRadarOnlyWhenShownOrInAVideo)
{
    struct MarkerCase
    {
        bool showGhosts;
        bool video;
        int markers;
    };
    // Either setting alone brings both ghosts onto the radar: three markers instead of the focus
    // racer's one.
    const MarkerCase cases[] = {{false, false, 1}, {true, false, 3}, {false, true, 3}};
    // The player is added between the two ghosts, so its marker coming last cannot be due to the
    // order of the racers.
    FakeRacer* ghostA = AddGhostRacer("ghostA", {});
    FakeRacer* player = AddNamedRacer("player");
    FakeRacer* ghostB = AddGhostRacer("ghostB", {});
    mode->SetFocusAvatar(player);
    for (const MarkerCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.showGhosts ? "ghosts shown" : "ghosts hidden") + (c.video ? ", video" : ""));
        host.showGhosts = c.showGhosts;
        mode->videoMode = c.video ? 1 : 0;
        mode->CreateHudLayout(2, false);
        Fm3::Node* root = mode->GetRadarRoot();
        ASSERT_NE(root, nullptr);
        // The map and the markers; the focus racer's marker is drawn last.
        EXPECT_EQ(root->GetUsedChildCount(), 1 + c.markers);
        ASSERT_NE(mode->GetRadarMarker(player), nullptr);
        EXPECT_EQ(root->GetChild(root->GetQuantity() - 1).Get(), mode->GetRadarMarker(player));
        EXPECT_EQ(mode->GetRadarMarker(ghostA) != nullptr, c.markers > 1);
        EXPECT_EQ(mode->GetRadarMarker(ghostB) != nullptr, c.markers > 1);
        EXPECT_EQ(mode->GetRadarMarker(player)->local.GetScale().x, 200.0f);
        // The radar is closed so that the next row makes its markers under its own settings.
        mode->CreateHudLayout(0, false);
    }
}

TEST_F(RaceModeHudTest, MarkersFollowTheirRacersAndSwapWithTheFocus)
{
    FakeRacer* player = AddNamedRacer("player");
    FakeRacer* ghost = AddGhostRacer("ghost", {});
    mode->SetFocusAvatar(player);
    mode->CreateHudLayout(1, true);
    player->place = Fm3::Vector3f(300.0f, 12.0f, 450.0f);
    ghost->place = Fm3::Vector3f(-40.0f, 3.0f, 80.0f);
    // Moving a racer does not move its marker; this call carries the places over.
    mode->UpdateRadar();
    Fm3::Spatial* playerMarker = mode->GetRadarMarker(player);
    Fm3::Spatial* ghostMarker = mode->GetRadarMarker(ghost);
    ASSERT_NE(playerMarker, nullptr);
    ASSERT_NE(ghostMarker, nullptr);
    const Fm3::Vector3f p = playerMarker->local.GetTranslate();
    // 100 is taken off both x and z: 300 becomes 200 and 450 becomes 350. The racer's height of 12
    // is not used.
    EXPECT_FLOAT_EQ(p.x, 200.0f);
    EXPECT_FLOAT_EQ(p.z, 350.0f);
    // In the map's plane (the map lies 500 m down): at the view's depth of
    // the map, not behind the view's camera.
    EXPECT_FLOAT_EQ(p.y, -500.0f);
    EXPECT_NEAR(mode->GetRadarRoot()->local.ApplyForward(p).z, 0.0f, 1e-4f);
    const Fm3::Vector3f g = ghostMarker->local.GetTranslate();
    // The same shift gives -40 - 100 = -140 and 80 - 100 = -20. Both are beyond the map's edges,
    // as markers are not held inside them.
    EXPECT_FLOAT_EQ(g.x, -140.0f);
    EXPECT_FLOAT_EQ(g.z, -20.0f);

    mode->SwapRadarMarkers(player, ghost);
    // The two markers change hands instead of being made anew, so each racer is now found with the
    // other's marker.
    EXPECT_EQ(mode->GetRadarMarker(player), ghostMarker);
    EXPECT_EQ(mode->GetRadarMarker(ghost), playerMarker);
}

TEST_F(RaceModeHudTest, BannersOpenOnceAndCloseWithTheMode)
{
    host.soundFile.clear();
    const int before = gui->GetStackQuantity();
    mode->ShowMenuBackAds();
    mode->ShowMenuBackAds();
    mode->ShowFinishLineAd(true);
    mode->ShowFinishLineAd(false);
    gui->Update(0.0);
    // The second ShowMenuBackAds must not open its banners again: the four calls together add four
    // dialogs.
    EXPECT_EQ(gui->GetStackQuantity(), before + 4);
    // With a HUD open as well, Deactivate has both banners and HUD elements to close, and the
    // count of open dialogs must return to where it began.
    mode->CreateHudLayout(5, true);
    gui->Update(0.0);
    mode->Deactivate();
    gui->Update(0.0);
    EXPECT_EQ(gui->GetOpenDialogQuantity(), before);
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudPlayerName), nullptr);
}

TEST_F(RaceModeHudTest, TheGhostRowsAreReadOnlyWhenThereAreTwo)
{
    EXPECT_EQ(mode->GetGhostListEntry(true).name, u"");
    Fm3::GhostListEntry first;
    first.first = 1;
    first.name = u"fast";
    first.second = 61000;
    mode->ghostRows.Append(first);
    // One row is not enough: even the first entry reads as empty until the second row is there.
    EXPECT_EQ(mode->GetGhostListEntry(true).name, u"");
    Fm3::GhostListEntry second;
    second.first = 2;
    second.name = u"slow";
    mode->ghostRows.Append(second);
    // True reads the first row and false the second, in the order they were appended.
    EXPECT_EQ(mode->GetGhostListEntry(true).name, u"fast");
    EXPECT_EQ(mode->GetGhostListEntry(true).second, 61000);
    EXPECT_EQ(mode->GetGhostListEntry(false).name, u"slow");
}

namespace
{

// A race mode that records the advertisements placed in its HUD elements.
class AdRecordingMode : public TestRaceMode
{
public:
    using TestRaceMode::TestRaceMode;
    // Notes the dialog's name and the advertisement instead of placing it, so the tests can
    // compare both in order. An element that is not a dialog is noted as "?".
    void AttachHudAd(Fm3::GuiElement* element, const Fm3::String& adName) override
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
        ads.push_back(std::string(dialog ? dialog->GetName().GetText() : "?") + " " + adName.GetText());
    }
    std::vector<std::string> ads;
};

} // namespace

TEST_F(RaceModeHudTest, AdvertisementsGoIntoElementsMadeOrShownAgain)
{
    auto recording = std::make_unique<AdRecordingMode>(&journal);
    // The pointer is taken before the move, since mode then owns the object and does not give
    // access to the list of ads. It stays valid as long as mode holds this object.
    AdRecordingMode* ads = recording.get();
    mode = std::move(recording);
    // This mode replaces the one the fixture prepared, so it needs its own Init and scene root
    // before the first layout.
    ASSERT_TRUE(mode->Init(host.knownTrack, 0, 1));
    mode->sceneRoot = new Fm3::Node;

    mode->CreateHudLayout(3, true);
    // The player's name line has two places and is listed twice, the speed and the ghost's name
    // one each.
    EXPECT_EQ(ads->ads, (std::vector<std::string>{"PlayerName ad_hud_time", "PlayerName ad_hud_player",
                                                  "PlayerSpeed ad_hud_kmh", "GhostName ad_hud_time"}));
    gui->Update(0.0);
    // Emptied before each switch, so that the next list holds only what that switch placed.
    ads->ads.clear();
    mode->CreateHudLayout(2, false);
    EXPECT_EQ(ads->ads, (std::vector<std::string>{"PlayerTime ad_hud_time"})) << "the speed stays shown";
    gui->Update(0.0);
    ads->ads.clear();
    mode->CreateHudLayout(3, true);
    // The name and ghost lines were hidden by layout 2 and are shown again, so their places are
    // filled anew. The speed is part of both layouts and gets nothing.
    EXPECT_EQ(ads->ads, (std::vector<std::string>{"PlayerName ad_hud_time", "PlayerName ad_hud_player",
                                                  "GhostName ad_hud_time"}));
}
