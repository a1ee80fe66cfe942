#include "tools/demodata/gui/screens/RaceScreens.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/TrackConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Named apart, so that the area tests compiled together keep their names.
namespace RaceScreenTests
{
namespace
{

using DemoData::RaceScreens;
using DemoData::ScreenDefinition;
using TypeOf = const Fm3::Rtti& (*)();

// An element that the race's states find by its name in a screen, and the
// type they find it as.
struct Lookup
{
    std::string definition;
    std::string element;
    TypeOf type;
};

void AddAll(std::vector<Lookup>& table, const std::string& definition,
            const std::vector<std::string>& elements, TypeOf type)
{
    for (const std::string& element : elements)
        table.push_back({definition, element, type});
}

// The element with each digit from 0 to count - 1 after the name.
std::vector<std::string> Numbered(const std::string& name, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(name + std::to_string(i));
    return names;
}

const TypeOf Text = &Fm3::GuiText::ClassType;
const TypeOf Image = &Fm3::GuiImage::ClassType;
const TypeOf Button = &Fm3::GuiButton::ClassType;
const TypeOf Radio = &Fm3::GuiRadio::ClassType;
const TypeOf CheckBox = &Fm3::GuiCheckBox::ClassType;
const TypeOf Input = &Fm3::GuiInput::ClassType;
const TypeOf Slider = &Fm3::GuiSlider::ClassType;
const TypeOf Model = &Fm3::GuiModel::ClassType;

// Every element the HUD, the shared race states, the live race's states and
// the video start menu look up by name, with its type.
std::vector<Lookup> Lookups()
{
    std::vector<Lookup> table;
    // The HUD's lines, their advertisements (hidden in a cash race) and the
    // ghost line's colour strips. The player's three lines are alike (the
    // race switches between them); they show no position, which a race of
    // one player and his ghosts has not.
    for (const std::string line : {"PlayerName", "PlayerNameStarting", "PlayerTime"})
    {
        AddAll(table, line, {"name", "time"}, Text);
        AddAll(table, line, {"flag", "ad_hud_time", "ad_hud_player"}, Image);
    }
    AddAll(table, "PlayerSpeed", {"kmh"}, Text);
    AddAll(table, "PlayerSpeed", {"ad_hud_kmh"}, Image);
    for (const std::string line : {"GhostName", "GhostNameStarting"})
    {
        AddAll(table, line, {"name", "time"}, Text);
        AddAll(table, line, {"flag", "bg1", "bg2", "ad_hud_time"}, Image);
    }
    AddAll(table, "radar", {"radar"}, Model);
    AddAll(table, "PlayerJump", {"distance"}, Text);
    AddAll(table, "PlayerJump", {"ad_hud_jump"}, Image);
    AddAll(table, "trackpos", {"pos"}, Text);
    AddAll(table, "onlinetime", {"time"}, Text);
    AddAll(table, "easteregg_monolog", {"message"}, Text);

    // The shared states, the run, the results and the replay.
    AddAll(table, "race_badperformance", {"menu"}, Button);
    AddAll(table, "race_paused", {"resume", "restart", "replay", "game"}, Button);
    AddAll(table, "race_paused", {"song_name"}, Text);
    AddAll(table, "race_disqualified", {"replay", "restart", "game"}, Button);
    AddAll(table, "race_disqualified", {"title"}, Text);
    AddAll(table, "ad_bonuscodebox", {"message"}, Text);
    AddAll(table, "ad_bonuscodebox", {"next"}, Button);
    AddAll(table, "race_result", {"national", "international"}, Radio);
    AddAll(table, "race_result", {"restart", "replay", "game"}, Button);
    for (const char* column : {"rank", "name", "time", "percent"})
        AddAll(table, "race_result", Numbered(column, 10), Text);
    AddAll(table, "race_result_train", {"restart", "replay", "game"}, Button);
    for (const char* column : {"rank", "name", "time"})
        AddAll(table, "race_result_train", Numbered(column, 2), Text);
    AddAll(table, "race_result_train", Numbered("first", 5), Image);
    AddAll(table, "race_result_train", Numbered("second", 5), Image);
    AddAll(table, "replay", {"pause", "replay", "game"}, Button);
    AddAll(table, "replay_result", {"title"}, Text);
    for (const char* column : {"rank", "name", "time"})
        AddAll(table, "replay_result", Numbered(column, 5), Text);

    // The start menu's pages, each with the page radios, "race" and "menu".
    for (const std::string page : {"startmenu_track", "startmenu_ski", "startmenu_ghost",
                                   "startmenu_ghost_train", "startmenu_friends", "startmenu_sound"})
    {
        AddAll(table, page, {"track", "ski", "ghost", "friends", "sound"}, Radio);
        AddAll(table, page, {"race", "menu"}, Button);
    }
    AddAll(table, "startmenu_track", {"title", "info"}, Text);
    AddAll(table, "startmenu_track", {"weather", "picture"}, Image);
    AddAll(table, "startmenu_ski", {"carve_slide", "grip_slide", "speed_slide"}, Slider);
    AddAll(table, "startmenu_ski", {"carve", "grip", "speed"}, Input);
    AddAll(table, "startmenu_ski", {"max", "sum"}, Text);
    AddAll(table, "startmenu_ski",
           {"carve_plus", "carve_minus", "grip_plus", "grip_minus", "speed_plus", "speed_minus"}, Button);
    AddAll(table, "startmenu_ski", Numbered("preset", 4), Radio);
    AddAll(table, "startmenu_ski", {"ski"}, Model);
    AddAll(table, "startmenu_ghost", {"show"}, CheckBox);
    AddAll(table, "startmenu_ghost", {"mode", "parameter_help"}, Text);
    AddAll(table, "startmenu_ghost", {"parameter"}, Input);
    AddAll(table, "startmenu_ghost", {"more", "less", "watch"}, Button);
    AddAll(table, "startmenu_ghost_train", {"show", "mine"}, CheckBox);
    AddAll(table, "startmenu_ghost_train", {"mode", "title", "show", "own_ghost"}, Text);
    AddAll(table, "startmenu_ghost_train", {"more", "less", "watch", "delete"}, Button);
    AddAll(table, "startmenu_friends", {"up", "down", "add"}, Button);
    AddAll(table, "startmenu_friends", {"name"}, Input);
    for (const char* column : {"rank", "name", "time"})
        AddAll(table, "startmenu_friends", Numbered(column, 7), Text);
    AddAll(table, "startmenu_friends", Numbered("ghost", 7), Radio);
    AddAll(table, "startmenu_friends", Numbered("remove", 7), Button);
    AddAll(table, "startmenu_sound", {"mine"}, CheckBox);
    AddAll(table, "startmenu_sound", {"song_prev", "song_next"}, Button);
    AddAll(table, "startmenu_sound", {"song_name"}, Text);
    AddAll(table, "startmenu_sound", {"volume"}, Slider);
    AddAll(table, "race_ghost_delete", {"delete", "cancel"}, Button);
    AddAll(table, "friend_add_list", Numbered("name", 9), Button);
    AddAll(table, "friend_add_list", {"cancel"}, Button);

    // The video start menu's pages.
    for (const std::string page : {"videostartmenu_help", "videostartmenu_ghosts", "videostartmenu_camera"})
    {
        AddAll(table, page, {"help", "ghosts", "camera"}, Radio);
        AddAll(table, page, {"menu", "watchvideo", "makevideo"}, Button);
    }
    AddAll(table, "videostartmenu_help", {"helpmessage"}, Text);
    AddAll(table, "videostartmenu_help", {"page_up", "page_down"}, Button);
    AddAll(table, "videostartmenu_ghosts", Numbered("name", 5), Text);
    AddAll(table, "videostartmenu_ghosts", Numbered("time", 5), Text);
    AddAll(table, "videostartmenu_ghosts", Numbered("focus", 5), Radio);
    AddAll(table, "videostartmenu_ghosts", Numbered("remove", 5), Button);
    AddAll(table, "videostartmenu_ghosts", {"add", "more", "less"}, Button);
    AddAll(table, "videostartmenu_ghosts", {"parameter"}, Input);
    AddAll(table, "videostartmenu_ghosts", {"ghost_mode"}, Text);
    AddAll(table, "videostartmenu_camera", {"cameralist", "focuslist", "qualitylist"}, Text);
    AddAll(table, "videostartmenu_camera",
           {"camera_more", "camera_less", "focus_more", "focus_less", "quality_more", "quality_less"},
           Button);
    return table;
}

class RaceScreensTest : public ScreenTesting::ScreenFixture
{
protected:
    // The race's definition of the id, opened as the game opens it.
    Fm3::GuiContainer* OpenRace(const std::string& id)
    {
        for (const ScreenDefinition& definition : RaceScreens::File().definitions)
        {
            if (definition.id == id)
                return Open(definition);
        }
        ADD_FAILURE() << id << " is not a definition of the race";
        return nullptr;
    }
};

// The states find every element they ask for by name, of the type they ask
// for, in the screen they opened.
TEST_F(RaceScreensTest, EveryElementLookedUpByNameIsInItsScreen)
{
    Start();
    std::map<std::string, std::vector<Lookup>> byDefinition;
    for (const Lookup& lookup : Lookups())
        byDefinition[lookup.definition].push_back(lookup);
    for (const auto& [definition, lookups] : byDefinition)
    {
        Fm3::GuiContainer* screen = OpenRace(definition);
        ASSERT_NE(screen, nullptr) << definition;
        for (const Lookup& lookup : lookups)
        {
            EXPECT_NE(screen->FindElement(Fm3::String(lookup.element.c_str()), lookup.type()), nullptr)
                << definition << ": " << lookup.element << " as " << lookup.type().GetName();
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

// The model views the race fills at run time open empty: a view with a
// scene and a camera of its own is drawn through that camera, which covers
// the whole window, over the dialog it belongs to.
TEST_F(RaceScreensTest, ModelViewsOpenWithoutASceneOfTheirOwn)
{
    Start();
    for (const ScreenDefinition& definition : RaceScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = OpenRace(definition.id);
        ASSERT_NE(screen, nullptr) << definition.id;
        Fm3::Array<Fm3::GuiElement*> views;
        screen->CollectElements(Fm3::GuiModel::ClassType(), views);
        for (int i = 0; i < views.GetQuantity(); ++i)
        {
            auto* view = static_cast<Fm3::GuiModel*>(views[i]);
            EXPECT_EQ(view->GetModel(), nullptr) << definition.id << ": " << view->GetName().GetText();
            EXPECT_EQ(view->GetCamera(), nullptr) << definition.id << ": " << view->GetName().GetText();
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

// The start menu's pages are one panel whose tabs change its content only:
// every page is as high as the others and "race" and "menu" stay where the
// first page has them, in both languages.
class RaceStartMenuPages : public RaceScreensTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(RaceStartMenuPages, EveryPageIsAsHighAsTheOthersAndRaceStaysPut)
{
    {
        Start(GetParam());
        float height = -1.0f, raceY = -1.0f, menuY = -1.0f;
        for (const char* page : {"startmenu_track", "startmenu_ski", "startmenu_ghost", "startmenu_ghost_train",
                                 "startmenu_friends", "startmenu_sound"})
        {
            SCOPED_TRACE(page);
            Fm3::GuiContainer* screen = OpenRace(page);
            ASSERT_NE(screen, nullptr);
            gui->Update(0.0);
            Fm3::GuiElement* race = screen->FindElement(Fm3::String("race"), Fm3::GuiButton::ClassType());
            Fm3::GuiElement* menu = screen->FindElement(Fm3::String("menu"), Fm3::GuiButton::ClassType());
            ASSERT_NE(race, nullptr);
            ASSERT_NE(menu, nullptr);
            float x = 0.0f, y = 0.0f, dialogX = 0.0f, dialogY = 0.0f;
            screen->GetAbsolutePosition(dialogX, dialogY);
            race->GetAbsolutePosition(x, y);
            const float thisRace = y - dialogY;
            menu->GetAbsolutePosition(x, y);
            const float thisMenu = y - dialogY;
            if (height < 0.0f)
            {
                height = screen->GetHeight();
                raceY = thisRace;
                menuY = thisMenu;
            }
            EXPECT_FLOAT_EQ(screen->GetHeight(), height);
            EXPECT_FLOAT_EQ(thisRace, raceY);
            EXPECT_FLOAT_EQ(thisMenu, menuY);
            gui->CloseAllDialogs();
            gui->Update(0.0);
            made.clear();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RaceStartMenuPages, testing::Values("en", "de"));

// Every picture of a dialog has room to be seen: a coloured piece squeezed
// to a hairline still takes the racer's colour, and shows a stray line.
TEST_F(RaceScreensTest, EveryPictureOfADialogHasRoomToBeSeen)
{
    constexpr float Smallest = 0.01f;
    Start();
    for (const ScreenDefinition& definition : RaceScreens::File().definitions)
    {
        if (definition.kind != DemoData::ScreenKind::Dialog)
            continue;
        Fm3::GuiContainer* screen = OpenRace(definition.id);
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        Fm3::Array<Fm3::GuiElement*> pictures;
        screen->CollectElements(Fm3::GuiImage::ClassType(), pictures);
        for (int i = 0; i < pictures.GetQuantity(); ++i)
        {
            EXPECT_TRUE(pictures[i]->GetWidth() >= Smallest && pictures[i]->GetHeight() >= Smallest)
                << definition.id << ": " << pictures[i]->GetName().GetText() << " is "
                << pictures[i]->GetWidth() << " by " << pictures[i]->GetHeight();
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// Every slider runs in a groove: the slider draws only its knob, and a knob
// alone shows neither where it can go nor how far it has gone.
TEST_F(RaceScreensTest, EverySliderRunsInAGroove)
{
    Start();
    for (const ScreenDefinition& definition : RaceScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = OpenRace(definition.id);
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        for (const std::string& slider : SlidersWithoutAGroove(screen))
            ADD_FAILURE() << definition.id << ": " << slider;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// One radio of a group selected releases the one selected before: the page
// radios, the presets and the friends' ghost choice each show one choice.
TEST_F(RaceScreensTest, ChoicesOfAGroupReleaseEachOther)
{
    struct Case
    {
        const char* definition;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"startmenu_ski", "track", "ski"},
                          {"startmenu_ski", "preset0", "preset3"},
                          {"startmenu_friends", "ghost0", "ghost4"},
                          {"race_result", "national", "international"},
                          {"videostartmenu_ghosts", "focus1", "focus2"},
                          {"videostartmenu_camera", "help", "camera"}};
    Start();
    for (const Case& c : cases)
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(OpenRace(c.definition));
        ASSERT_NE(dialog, nullptr) << c.definition;
        dialog->SelectButton(Fm3::String(c.first), true);
        dialog->SelectButton(Fm3::String(c.second), true);
        auto* first = static_cast<Fm3::GuiButton*>(
            dialog->FindElement(Fm3::String(c.first), Fm3::GuiButton::ClassType()));
        auto* second = static_cast<Fm3::GuiButton*>(
            dialog->FindElement(Fm3::String(c.second), Fm3::GuiButton::ClassType()));
        ASSERT_TRUE(first && second) << c.definition;
        EXPECT_FALSE(first->IsDown()) << c.definition << ": " << c.first;
        EXPECT_TRUE(second->IsDown()) << c.definition << ": " << c.second;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

class RaceScreensTexts : public ScreenTesting::ScreenFixture, public testing::WithParamInterface<const char*>
{
};

// The texts the race looks up by id rather than through an element: the
// messages of its boxes, the titles it aliases to, the names of the ghost
// modes, cameras and qualities by number, every track's name and
// description, the targets of the training ghost page's, the replay's, the
// disqualification's and the cash lobby's aliases.
TEST_P(RaceScreensTexts, TextsLookedUpByIdAreThere)
{
    Start(GetParam());
    std::vector<std::string> ids = {
        "message_easteregg",    "message_newgame",       "message_getfriends",   "message_getghost",
        "message_noghost",      "message_notfinished",   "message_nomusikfiles", "online_timed_out",
        "replay_play",          "replay_pause",          "race_result_title",    "race_result_train_title", "race_result_video_title",
        "ad_bonuscode_message", "startmenu_ghost_title", "startmenu_ghost_show", "startmenu_ghost_own_ghost",
        "startmenu_ski_carve",  "startmenu_ski_grip",    "startmenu_ski_speed",  "startmenu_ski_points"};
    for (int mode = 1; mode <= 6; ++mode)
        ids.push_back("getghost_mode" + std::to_string(mode));
    for (int mode = 1; mode <= 5; ++mode)
        ids.push_back("getghost_help_mode" + std::to_string(mode));
    for (const std::string& id : Numbered("cameralist_camera", 5))
        ids.push_back(id);
    for (const std::string& id : Numbered("qualitylist_quality", 2))
        ids.push_back(id);
    for (const std::string& id : Numbered("startmenu_ski_preset", 4))
        ids.push_back(id);
    ids.push_back("track_info_" + DemoData::TrackConfig().name);
    for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
        ids.push_back("track_info_" + track.config.name);
    for (std::size_t track = 0; track <= DemoData::EditionTrack::All().size(); ++track)
        ids.push_back("trackselection_track" + std::to_string(track));
    for (const char* target : {"dialog_restart", "message_passed_timeout"})
        ids.push_back(target);
    for (const std::string& id : ids)
    {
        std::u16string text;
        EXPECT_TRUE(texts->GetText(text, Fm3::String(id.c_str()))) << id;
        EXPECT_FALSE(text.empty()) << id;
    }
    // The bonus code shows only through its token.
    std::u16string bonus;
    texts->GetText(bonus, Fm3::String("ad_bonuscode_message"));
    EXPECT_NE(SystemDoubles::Narrow(bonus).find("[velkcode]"), std::string::npos);
}

// Every button shows its label on one line at its full size, clear of the
// button's round ends: a label too long for its button is broken and shrunk
// until it fits, and reads as a smudge; one that only just fits touches the
// button's edge.
TEST_P(RaceScreensTexts, ButtonLabelsFitTheirButtons)
{
    Start(GetParam());
    for (const WindowSize& size : WindowSizes)
    {
        SetWindow(size);
        const std::string window = " at " + std::to_string(size.width) + "x" + std::to_string(size.height);
        for (const ScreenDefinition& definition : RaceScreens::File().definitions)
        {
            Fm3::GuiContainer* screen = Open(definition);
            ASSERT_NE(screen, nullptr) << definition.id;
            ExpectCaptionsFit(screen, definition.id, window);
            gui->CloseAllDialogs();
            gui->Update(0.0);
            made.clear();
        }
    }
}

// A caption or a value meant for one line stays on it: broken in two it
// runs out of its strip into the race, or into the row below.
TEST_P(RaceScreensTexts, OneLineTextsKeepToTheirLine)
{
    Start(GetParam());
    for (const ScreenDefinition& definition : RaceScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        for (const std::string& text : BrokenOneLineTexts(screen))
            ADD_FAILURE() << definition.id << ": " << text;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// Everything a dialog shows lies on its panel, in both languages: a button
// or a text that sticks out of the dialog stands on the race behind it.
TEST_P(RaceScreensTexts, EveryDialogHoldsWhatItShows)
{
    constexpr float Slack = 0.001f;
    Start(GetParam());
    for (const ScreenDefinition& definition : RaceScreens::File().definitions)
    {
        if (definition.kind != DemoData::ScreenKind::Dialog)
            continue;
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        float left = 0.0f;
        float top = 0.0f;
        screen->GetAbsolutePosition(left, top);
        const float right = left + screen->GetWidth();
        const float bottom = top + screen->GetHeight();
        Fm3::Array<Fm3::GuiElement*> shown;
        screen->CollectElements(Fm3::GuiText::ClassType(), shown);
        for (int i = 0; i < shown.GetQuantity(); ++i)
        {
            float x = 0.0f;
            float y = 0.0f;
            shown[i]->GetAbsolutePosition(x, y);
            EXPECT_TRUE(x >= left - Slack && y >= top - Slack && x + shown[i]->GetWidth() <= right + Slack &&
                        y + shown[i]->GetHeight() <= bottom + Slack)
                << definition.id << ": " << shown[i]->GetName().GetText() << " spans " << x << "," << y
                << " to " << x + shown[i]->GetWidth() << "," << y + shown[i]->GetHeight() << " in " << left
                << "," << top << " to " << right << "," << bottom;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RaceScreensTexts, testing::Values("en", "de"));

} // namespace
} // namespace RaceScreenTests
