#include "tools/demodata/gui/screens/OperatorScreens.h"

#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/gui/widget/GuiSlider.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Named apart, so that the area tests compiled together keep their names.
namespace OperatorScreenTests
{
namespace
{

using DemoData::ScreenDefinition;

// An element that the operator and cash states look up by name, and the
// text id through which they set its text (empty when they set none).
struct LookedUp
{
    std::string definition;
    std::string element;
    const Fm3::Rtti* type;
    std::string textId;
};

const Fm3::Rtti& Text = Fm3::GuiText::ClassType();
const Fm3::Rtti& Button = Fm3::GuiButton::ClassType();
const Fm3::Rtti& Radio = Fm3::GuiRadio::ClassType();
const Fm3::Rtti& Link = Fm3::GuiAHref::ClassType();

std::vector<LookedUp> Elements()
{
    std::vector<LookedUp> all = {
        {"tvmenu", "batch", &Button, ""},
        {"tvmenu", "exit", &Button, ""},
        {"benchmark", "performance", &Text, "benchmark_performance"},
        {"benchmark", "quality", &Text, "benchmark_quality"},
        {"benchmark", "progress", &Fm3::GuiGauge::ClassType(), ""},
        {"cash_ante", "ante", &Text, "cash_ante_ante"},
        {"yesno", "message", &Text, "yesno_message"},
        {"yesno", "yes", &Button, "yesno_yes"},
        {"yesno", "no", &Button, "yesno_no"},
        {"cash_account_invalid", "message", &Text, "cash_account_invalid_message"},
        {"cash_account_invalid", "url", &Link, "cash_account_invalid_url"},
        {"cash_account_invalid", "okay", &Button, ""},
        {"cash_account_invalid", "cancel", &Button, "cash_account_invalid_cancel"},
        {"cash_activate", "message", &Text, "cash_activate_message"},
        {"cash_activate", "url", &Link, "cash_activate_url"},
        {"cash_activate", "activate", &Button, ""},
        {"cash_activate", "cancel", &Button, ""},
        {"cash_paused", "resume", &Button, ""},
        {"cash_paused", "giveup", &Button, ""},
        {"cash_result", "message", &Text, "cash_result_message"},
        {"cash_result", "okay", &Button, ""},
        {"startmenu_cash_ski", "points", &Text, "startmenu_cash_ski_points"},
        {"startmenu_cash_ski", "sum", &Text, ""},
        {"startmenu_cash_ski", "max", &Text, ""},
        {"startmenu_cash_ski", "ski", &Fm3::GuiModel::ClassType(), ""},
        {"startmenu_cash_lobby", "toptime_value", &Text, ""},
        {"startmenu_cash_lobby", "challenger_value", &Text, ""},
        {"startmenu_cash_lobby", "nogames", &Text, "startmenu_cash_lobby_nogames"},
        {"startmenu_cash_lobby", "deposit", &Button, ""},
        {"startmenu_cash_help", "message", &Text, "startmenu_cash_help_message"},
        {"startmenu_cash_match", "ante", &Text, "startmenu_cash_match_ante"},
        {"startmenu_cash_match", "replay", &Button, ""},
        {"startmenu_cash_match", "back", &Button, ""},
    };
    // The result's two rows.
    for (const char* row : {"0", "1"})
    {
        for (const char* column : {"rank", "name", "time"})
            all.push_back({"cash_result", std::string(column) + row, &Text, ""});
    }
    // Every tab: the tab buttons, the stakes, the balance and the buttons
    // that start a game or leave; the states name some of their texts.
    for (const std::string tab : {"ski", "lobby", "help"})
    {
        const std::string dialog = "startmenu_cash_" + tab;
        for (const char* button : {"ski", "lobby", "help"})
            all.push_back({dialog, button, &Radio, dialog + "_" + button});
        for (const char* button : {"race", "challenge"})
            all.push_back({dialog, button, &Button, dialog + "_" + button});
        all.push_back({dialog, "menu", &Button, ""});
        all.push_back({dialog, "balance_value", &Text, ""});
        for (const char* ante : {"ante0", "ante1", "ante2"})
            all.push_back({dialog, ante, &Radio, ""});
    }
    // The ski tab: the presets, and per property the number field, its
    // slider and its two steps.
    for (const char* preset : {"preset0", "preset1", "preset2", "preset3"})
        all.push_back({"startmenu_cash_ski", preset, &Radio, std::string("startmenu_cash_ski_") + preset});
    for (const std::string property : {"carve", "grip", "speed"})
    {
        all.push_back(
            {"startmenu_cash_ski", property, &Fm3::GuiInput::ClassType(), "startmenu_cash_ski_" + property});
        all.push_back({"startmenu_cash_ski", property + "_slide", &Fm3::GuiSlider::ClassType(), ""});
        for (const char* step : {"_minus", "_plus"})
            all.push_back(
                {"startmenu_cash_ski", property + step, &Button, "startmenu_cash_ski_" + property + step});
    }
    // The lobby's five matches.
    for (int i = 0; i < 5; ++i)
        all.push_back({"startmenu_cash_lobby", "match" + std::to_string(i), &Button, ""});
    // The match details, each shown through its fixed text.
    for (const char* field : {"state", "date", "matchid", "profit", "me_name", "me_time", "me_crashes",
                              "opponent_name", "opponent_time", "opponent_crashes"})
        all.push_back({"startmenu_cash_match", field, &Text, std::string("startmenu_cash_match_") + field});
    return all;
}

class OperatorScreens : public ScreenTesting::ScreenFixture
{
protected:
    // The area's definition of the id; fails the test when it is not listed.
    static ScreenDefinition Definition(const std::string& id)
    {
        for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
        {
            if (definition.id == id)
                return definition;
        }
        ADD_FAILURE() << id << " is not a definition of the area";
        return {id, "dialog", DemoData::ScreenKind::Dialog};
    }
};

// Each element the states look up is in its screen with its kind, and the
// text id through which they set its text reaches it. The states set their
// texts just before they open the screen: opening it uses them up.
TEST_F(OperatorScreens, EveryElementLookedUpByNameIsThereAndTakesItsText)
{
    Start();
    const std::vector<LookedUp> elements = Elements();
    std::vector<std::string> definitions;
    for (const LookedUp& c : elements)
    {
        if (std::find(definitions.begin(), definitions.end(), c.definition) == definitions.end())
            definitions.push_back(c.definition);
    }
    for (const std::string& definition : definitions)
    {
        for (const LookedUp& c : elements)
        {
            if (c.definition == definition && !c.textId.empty())
                gui->SetTextOverride(Fm3::String(c.textId.c_str()), u"set by the state");
        }
        Fm3::GuiContainer* screen = Open(Definition(definition));
        ASSERT_NE(screen, nullptr) << definition;
        for (const LookedUp& c : elements)
        {
            if (c.definition != definition)
                continue;
            Fm3::GuiElement* found = screen->FindElement(Fm3::String(c.element.c_str()), *c.type);
            ASSERT_NE(found, nullptr) << definition << " has no " << c.type->GetName() << " " << c.element;
            if (c.textId.empty())
                continue;
            // A field shows the part of its value that fits; the value is
            // what the state set.
            const std::u16string shown = found->IsKindOf(Fm3::GuiInput::ClassType())
                                             ? static_cast<Fm3::GuiInput*>(found)->GetValue()
                                             : static_cast<Fm3::GuiText*>(found)->GetText();
            EXPECT_EQ(SystemDoubles::Narrow(shown), "set by the state")
                << definition << ": " << c.element << " does not show " << c.textId;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

// The links open the address their "_href" text gives, which the states
// replace with the address the server names.
TEST_F(OperatorScreens, LinksOpenTheAddressTheStatesSet)
{
    Start();
    for (const char* dialog : {"cash_account_invalid", "cash_activate"})
    {
        const std::string href = std::string(dialog) + "_url_href";
        Fm3::GuiContainer* screen = Open(Definition(dialog));
        ASSERT_NE(screen, nullptr) << dialog;
        auto* link = static_cast<Fm3::GuiAHref*>(screen->FindElement(Fm3::String("url"), Link));
        ASSERT_NE(link, nullptr) << dialog;
        EXPECT_EQ(SystemDoubles::Narrow(link->GetHref()).rfind("http://", 0), 0u) << dialog;
        gui->CloseAllDialogs();
        gui->Update(0.0);

        gui->SetTextOverride(Fm3::String(href.c_str()), u"http://cash.example.org:8080/account");
        screen = Open(Definition(dialog));
        ASSERT_NE(screen, nullptr) << dialog;
        link = static_cast<Fm3::GuiAHref*>(screen->FindElement(Fm3::String("url"), Link));
        ASSERT_NE(link, nullptr) << dialog;
        EXPECT_EQ(SystemDoubles::Narrow(link->GetHref()), "http://cash.example.org:8080/account") << dialog;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// Every screen of the area lies inside the window with all its elements,
// once laid out with the texts the lobby's tabs take: none runs off an edge.
TEST_F(OperatorScreens, EveryScreenLiesInsideTheWindow)
{
    Start();
    constexpr float Slack = 0.001f;
    const std::pair<const char*, const char*> tabTexts[] = {
        {"_race", "startmenu_cash_race"},       {"_challenge", "startmenu_cash_challenge"},
        {"_help", "startmenu_cash_lobby_help"}, {"_nogames", "message_cash_nogames"},
        {"_message", "message_cash_help"},
    };
    for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
    {
        for (const auto& [element, text] : tabTexts)
            gui->SetAlias(Fm3::String((definition.id + element).c_str()), Fm3::String(text));
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        Fm3::Array<Fm3::GuiElement*> shown;
        screen->CollectElements(Fm3::GuiElement::ClassType(), shown);
        shown.Append(screen);
        for (int i = 0; i < shown.GetQuantity(); ++i)
        {
            float x = 0.0f;
            float y = 0.0f;
            shown[i]->GetAbsolutePosition(x, y);
            const float right = x + shown[i]->GetWidth();
            const float bottom = y + shown[i]->GetHeight();
            EXPECT_TRUE(x >= -Slack && y >= -Slack && right <= 1.0f + Slack && bottom <= 1.0f + Slack)
                << definition.id << ": " << shown[i]->GetName().GetText() << " spans " << x << "," << y
                << " to " << right << "," << bottom;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// A rectangle of the window, from the element's place and size.
struct Area
{
    float x0, y0, x1, y1;

    static Area Of(Fm3::GuiElement* element)
    {
        Area area{};
        element->GetAbsolutePosition(area.x0, area.y0);
        area.x1 = area.x0 + element->GetWidth();
        area.y1 = area.y0 + element->GetHeight();
        return area;
    }

    bool Holds(const Area& inner) const
    {
        constexpr float Slack = 0.001f;
        return inner.x0 >= x0 - Slack && inner.y0 >= y0 - Slack && inner.x1 <= x1 + Slack &&
               inner.y1 <= y1 + Slack;
    }

    bool Meets(const Area& other) const
    {
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

// Every text of the area stands on a picture of its screen (the panel
// behind a dialog or a HUD's cell), not on the race or the menu behind it,
// where white letters vanish in the snow.
TEST_F(OperatorScreens, EveryTextStandsOnAPanel)
{
    Start();
    for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(Definition(definition.id));
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        Fm3::Array<Fm3::GuiElement*> pictures;
        screen->CollectElements(Fm3::GuiImage::ClassType(), pictures);
        Fm3::Array<Fm3::GuiElement*> texts;
        screen->CollectElements(Fm3::GuiText::ClassType(), texts);
        for (int i = 0; i < texts.GetQuantity(); ++i)
        {
            if (texts[i]->IsKindOf(Fm3::GuiButton::ClassType()) || !(texts[i]->GetWidth() > 0.0f))
                continue;
            bool onPanel = false;
            for (int k = 0; k < pictures.GetQuantity() && !onPanel; ++k)
                onPanel = Area::Of(pictures[k]).Holds(Area::Of(texts[i]));
            EXPECT_TRUE(onPanel) << definition.id << ": " << texts[i]->GetName().GetText();
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The texts of a dialog keep clear of its sides, as they are drawn: a time
// flush with the panel's edge reads as cut off.
TEST_F(OperatorScreens, TextsKeepClearOfTheirDialogsSides)
{
    Start();
    for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
    {
        if (definition.kind != DemoData::ScreenKind::Dialog)
            continue;
        Fm3::GuiContainer* screen = Open(Definition(definition.id));
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        float dx = 0.0f;
        float dy = 0.0f;
        screen->GetAbsolutePosition(dx, dy);
        const float margin = 0.02f * screen->GetWidth();
        Fm3::Array<Fm3::GuiElement*> texts;
        screen->CollectElements(Fm3::GuiText::ClassType(), texts);
        for (int i = 0; i < texts.GetQuantity(); ++i)
        {
            auto* text = static_cast<Fm3::GuiText*>(texts[i]);
            if (text->IsKindOf(Fm3::GuiButton::ClassType()) || !text->GetFont())
                continue;
            float tx = 0.0f;
            float ty = 0.0f;
            text->GetAbsolutePosition(tx, ty);
            const float w = text->GetWidth();
            for (int l = 0; l < text->GetLines().GetQuantity(); ++l)
            {
                const std::u16string& line = text->GetLines()[l];
                const float lw =
                    text->GetFont()->GetTextWidth(line, 0, static_cast<int>(line.size())) * text->GetScale();
                float start = text->GetBorder() * w;
                if (text->GetHAlign() == 1)
                    start = (w - lw) * 0.5f;
                else if (text->GetHAlign() == 2)
                    start = w - lw - text->GetBorder() * w;
                EXPECT_GE(tx + start, dx + margin) << definition.id << ": " << text->GetName().GetText();
                EXPECT_LE(tx + start + lw, dx + screen->GetWidth() - margin)
                    << definition.id << ": " << text->GetName().GetText();
            }
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The HUDs a cash race shows together, each placed as the race places it,
// keep apart: the stake stays clear of the radar, the online time and the
// name lines.
TEST_F(OperatorScreens, TheCashRaceHudsKeepApart)
{
    struct Placed
    {
        const char* id;
        int horizontal;
        int vertical;
        float margin;
    };
    const Placed shown[] = {{"PlayerNameStarting", 2, 2, 0.0f},
                            {"GhostNameStarting", 2, 2, 0.0f},
                            {"radar", 0, 0, 0.0f},
                            {"onlinetime", 1, 0, 0.0f},
                            {"cash_ante", 2, 0, 0.0f}};
    Start();
    std::vector<std::pair<std::string, Area>> areas;
    for (const Placed& hud : shown)
    {
        Fm3::GuiContainer* screen =
            gui->CreateHud(Fm3::String(hud.id), 0, hud.horizontal, hud.vertical, hud.margin);
        ASSERT_NE(screen, nullptr) << hud.id;
        gui->Update(0.0);
        // What a HUD shows: its texts and pictures, not the free cells that
        // stretch it across the screen.
        Fm3::Array<Fm3::GuiElement*> parts;
        screen->CollectElements(Fm3::GuiImage::ClassType(), parts);
        screen->CollectElements(Fm3::GuiText::ClassType(), parts);
        screen->CollectElements(Fm3::GuiModel::ClassType(), parts);
        for (int i = 0; i < parts.GetQuantity(); ++i)
        {
            if (parts[i]->GetWidth() > 0.0f && parts[i]->GetHeight() > 0.0f)
                areas.push_back(
                    {std::string(hud.id) + "." + parts[i]->GetName().GetText(), Area::Of(parts[i])});
        }
    }
    for (std::size_t a = 0; a < areas.size(); ++a)
    {
        for (std::size_t b = a + 1; b < areas.size(); ++b)
        {
            const std::string& first = areas[a].first;
            const std::string& second = areas[b].first;
            if (first.substr(0, first.find('.')) == second.substr(0, second.find('.')))
                continue;
            EXPECT_FALSE(areas[a].second.Meets(areas[b].second)) << first << " overlaps " << second;
        }
    }
}

// The stake's label stands on the middle line of its row's buttons on every
// tab, as its captions do: its text centred in a box as high as they are.
TEST_F(OperatorScreens, TheStakeLabelStandsInLineWithTheStakeButtons)
{
    Start("de");
    for (const char* tab : {"startmenu_cash_ski", "startmenu_cash_lobby", "startmenu_cash_help"})
    {
        Fm3::GuiContainer* screen = gui->CreateDialog(Fm3::String(tab), true, Fm3::String(), 0);
        ASSERT_NE(screen, nullptr) << tab;
        gui->Update(0.0);
        auto* label = static_cast<Fm3::GuiText*>(
            screen->FindElement(Fm3::String("ante_label"), Fm3::GuiText::ClassType()));
        Fm3::GuiElement* button = screen->FindElement(Fm3::String("ante0"), Fm3::GuiButton::ClassType());
        ASSERT_NE(label, nullptr) << tab;
        ASSERT_NE(button, nullptr) << tab;
        EXPECT_EQ(label->GetVAlign(), 1) << tab;
        float x = 0.0f;
        float labelTop = 0.0f;
        float buttonTop = 0.0f;
        label->GetAbsolutePosition(x, labelTop);
        button->GetAbsolutePosition(x, buttonTop);
        EXPECT_NEAR(labelTop + label->GetHeight() / 2.0f, buttonTop + button->GetHeight() / 2.0f, 0.001f)
            << tab;
        EXPECT_NEAR(label->GetHeight(), button->GetHeight(), 0.001f) << tab;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// Every slider runs in a groove: the slider draws only its knob, and a knob
// alone shows neither where it can go nor how far it has gone.
TEST_F(OperatorScreens, EverySliderRunsInAGroove)
{
    Start();
    for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(Definition(definition.id));
        ASSERT_NE(screen, nullptr) << definition.id;
        gui->Update(0.0);
        for (const std::string& slider : SlidersWithoutAGroove(screen))
            ADD_FAILURE() << definition.id << ": " << slider;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

class OperatorScreenTexts : public ScreenTesting::ScreenFixture,
                            public testing::WithParamInterface<const char*>
{
};

// The texts the states show by their ids are there, none of them empty:
// their own, and those of the shared boxes and buttons they name.
TEST_P(OperatorScreenTexts, TextsTheStatesShowByIdAreThere)
{
    Start(GetParam());
    for (const char* id : {"message_cash_nogames",
                           "message_cash_help",
                           "message_cash_backonline",
                           "startmenu_cash_race",
                           "startmenu_cash_challenge",
                           "startmenu_cash_lobby_help",
                           "startup_yes",
                           "startup_no",
                           "startup_performance",
                           "startup_quality",
                           "message_cash_connecting",
                           "message_network_error",
                           "message_network_retry",
                           "message_passed_timeout",
                           "message_sendgame",
                           "race_result_title",
                           "online_timed_out",
                           "replay_play",
                           "replay_pause",
                           "dialog_lobby",
                           "dialog_challenge",
                           "dialog_wait",
                           "dialog_giveup",
                           "dialog_resume",
                           "dialog_ante",
                           "startmenu_ski_preset0",
                           "startmenu_ski_preset1",
                           "startmenu_ski_preset2",
                           "startmenu_ski_preset3",
                           "startmenu_ski_carve",
                           "startmenu_ski_grip",
                           "startmenu_ski_speed",
                           "startmenu_ski_points"})
    {
        std::u16string found;
        EXPECT_TRUE(texts->GetText(found, Fm3::String(id))) << id;
        EXPECT_FALSE(found.empty()) << id;
    }
}

// Every button shows its label on one line at its full size, clear of the
// button's round ends: a label too long for its button is broken and shrunk
// until it fits, and reads as a smudge; one that only just fits touches the
// button's edge. The lobby's tabs show the texts the state gives them.
TEST_P(OperatorScreenTexts, ButtonLabelsFitTheirButtons)
{
    Start(GetParam());
    for (const WindowSize& size : WindowSizes)
    {
        SetWindow(size);
        const std::string window = " at " + std::to_string(size.width) + "x" + std::to_string(size.height);
        for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
        {
            for (const char* element : {"_race", "_challenge"})
                gui->SetAlias(Fm3::String((definition.id + element).c_str()),
                              Fm3::String((std::string("startmenu_cash") + element).c_str()));
            gui->SetAlias(Fm3::String((definition.id + "_help").c_str()),
                          Fm3::String("startmenu_cash_lobby_help"));
            Fm3::GuiContainer* screen = Open(definition);
            ASSERT_NE(screen, nullptr) << definition.id;
            ExpectCaptionsFit(screen, definition.id, window);
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
    }
}

// A caption or a value meant for one line stays on it: a label broken
// inside a word runs into the row below.
TEST_P(OperatorScreenTexts, OneLineTextsKeepToTheirLine)
{
    Start(GetParam());
    for (const ScreenDefinition& definition : DemoData::OperatorScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        for (const std::string& text : BrokenOneLineTexts(screen))
            ADD_FAILURE() << definition.id << ": " << text;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OperatorScreenTexts, testing::Values("en", "de"));

} // namespace
} // namespace OperatorScreenTests
