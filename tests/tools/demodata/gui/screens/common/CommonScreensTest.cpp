#include "tools/demodata/gui/screens/CommonScreens.h"

#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include "compat/sdl/WidgetFont.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/launcher/LauncherDoubles.h"
#include "engine/platform/launcher/SettingsPages.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/system/XmlLoading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named apart, so that the area tests compiled together keep their names.
namespace CommonScreenTests
{
namespace
{

using SystemDoubles::Narrow;

// An application over the edition's configuration.
class EditionApplication : public SystemDoubles::TestApplication
{
public:
    EditionApplication(SystemDoubles::Journal* journal, TiXmlDocument* appConfig) : TestApplication(journal)
    {
        mpAppConfig = new ::ApplicationConfig(appConfig);
    }
};

class CommonScreens : public ScreenTesting::ScreenFixture, public testing::WithParamInterface<const char*>
{
protected:
    // The element's text as the open screen shows it.
    static std::string Shown(Fm3::GuiContainer* screen, const char* element)
    {
        auto* text =
            static_cast<Fm3::GuiText*>(screen->FindElement(Fm3::String(element), Fm3::GuiText::ClassType()));
        return text ? Narrow(text->GetText()) : std::string("(no ") + element + ")";
    }

    std::string Text(const char* id)
    {
        std::u16string text;
        return texts->GetText(text, Fm3::String(id)) ? Narrow(text) : std::string("(no text ") + id + ")";
    }

    Fm3::GuiContainer* OpenBox(const char* id)
    {
        if (std::string(id) == "gui_debug")
            return gui->CreateHud(Fm3::String(id), 0, 0, 0, 0.0f);
        return gui->CreateDialog(Fm3::String(id), true, Fm3::String(), 0);
    }
};

// Every element that the states look up by name in the shared boxes, of the
// kind they ask for.
TEST_P(CommonScreens, TheSharedBoxesHaveTheElementsTheStatesLookUp)
{
    Start(GetParam());
    struct Case
    {
        const char* dialog;
        const char* element;
        const Fm3::Rtti& type;
    };
    const Case cases[] = {
        {"monolog", "message", Fm3::GuiText::ClassType()},
        {"messagebox", "message", Fm3::GuiText::ClassType()},
        {"messagebox", "okay", Fm3::GuiButton::ClassType()},
        {"networkbox", "message", Fm3::GuiText::ClassType()},
        {"networkbox", "cancel", Fm3::GuiButton::ClassType()},
        {"networkbox_retry", "message", Fm3::GuiText::ClassType()},
        {"networkbox_retry", "retry", Fm3::GuiButton::ClassType()},
        {"networkbox_retry", "cancel", Fm3::GuiButton::ClassType()},
        {"ad_messagebox", "message", Fm3::GuiText::ClassType()},
        {"ad_messagebox", "okay", Fm3::GuiButton::ClassType()},
        {"ad_messagebox", "cancel", Fm3::GuiButton::ClassType()},
        {"gui_debug", "out", Fm3::GuiText::ClassType()},
        {"loading_hint", "hint", Fm3::GuiText::ClassType()},
    };
    for (const Case& c : cases)
    {
        Fm3::GuiContainer* box = std::string(c.dialog) == "loading_hint"
                                     ? gui->CreateHud(Fm3::String(c.dialog), 0, 1, 2, 0.075f)
                                     : OpenBox(c.dialog);
        ASSERT_NE(box, nullptr) << c.dialog;
        Fm3::GuiElement* found = box->FindElement(Fm3::String(c.element), c.type);
        EXPECT_NE(found, nullptr) << c.dialog << " has no " << c.element << " of the kind asked for";
        // A message element is a text, not a button that reads as one.
        if (found && &c.type == &Fm3::GuiText::ClassType())
        {
            EXPECT_FALSE(found->IsKindOf(Fm3::GuiButton::ClassType())) << c.dialog << " " << c.element;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The states name the text a box's element shows by an alias before they
// open it: the box shows that text.
TEST_P(CommonScreens, TheBoxesShowTheTextsTheStatesAliasTheirElementsTo)
{
    Start(GetParam());
    struct Case
    {
        const char* dialog;
        const char* element;
        const char* target;
    };
    const Case cases[] = {
        {"messagebox", "okay", "dialog_update"},
        {"messagebox", "okay", "dialog_resume"},
        {"messagebox", "message", "message_network_error"},
        {"monolog", "message", "message_sendgame"},
        {"networkbox", "message", "message_network_error"},
        {"networkbox", "message", "message_cash_connecting"},
        {"networkbox", "message", "message_passed_timeout"},
        {"networkbox", "message", "message_sendgame"},
        {"networkbox", "cancel", "dialog_lobby"},
        {"networkbox", "cancel", "dialog_giveup"},
        {"networkbox_retry", "message", "message_network_retry"},
        {"networkbox_retry", "message", "message_network_error"},
        {"networkbox_retry", "retry", "dialog_challenge"},
        {"networkbox_retry", "cancel", "dialog_wait"},
        {"networkbox_retry", "cancel", "dialog_giveup"},
    };
    for (const Case& c : cases)
    {
        const std::string alias = std::string(c.dialog) + "_" + c.element;
        ASSERT_TRUE(gui->SetAlias(Fm3::String(alias.c_str()), Fm3::String(c.target)));
        Fm3::GuiContainer* box = OpenBox(c.dialog);
        ASSERT_NE(box, nullptr) << c.dialog;
        const std::string wanted = Text(c.target);
        EXPECT_FALSE(wanted.empty()) << c.target;
        EXPECT_EQ(Shown(box, c.element), wanted) << alias << " -> " << c.target;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The boxes lie on the dark "textback" panel: their texts are light, or
// they cannot be read on it.
TEST_P(CommonScreens, TheBoxesTextsAreLightOnTheirDarkPanel)
{
    Start(GetParam());
    for (const char* id : {"monolog", "messagebox", "networkbox", "networkbox_retry", "ad_messagebox"})
    {
        Fm3::GuiContainer* box = OpenBox(id);
        ASSERT_NE(box, nullptr) << id;
        Fm3::Array<Fm3::GuiElement*> texts;
        box->CollectElements(Fm3::GuiText::ClassType(), texts);
        for (int i = 0; i < texts.GetQuantity(); ++i)
        {
            if (texts[i]->IsKindOf(Fm3::GuiButton::ClassType()))
                continue;
            const Fm3::ColorRGBA& c = static_cast<Fm3::GuiText*>(texts[i])->GetColor();
            const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
            EXPECT_GE(luminance, 0.5f) << id << ": " << texts[i]->GetName().GetText() << " is drawn dark ("
                                       << c.r << ", " << c.g << ", " << c.b << ")";
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The game's own lookups: the labels its tokens stand for (element texts of
// a dialog), and the first player's name, which must be plain ASCII.
TEST_P(CommonScreens, TheTokensAndTheFirstPlayersNameFindTheirTexts)
{
    Start(GetParam());
    const std::pair<const char*, const char*> tokens[] = {
        {"track", "start"},    {"track", "goal"},    {"track", "length"},  {"track", "incline"},
        {"track", "lastyear"}, {"dialog", "winner"}, {"track", "weather"}, {"track", "sun"},
        {"track", "snow"},     {"track", "ice"},
    };
    std::set<std::string> labels;
    for (const auto& [dialog, id] : tokens)
    {
        std::u16string text;
        gui->GetElementText(text, Fm3::String(id), Fm3::String(dialog));
        const std::string shown = Narrow(text);
        // Without a text the lookup ends at the id itself.
        EXPECT_NE(shown, id) << dialog << "_" << id << " has no text";
        EXPECT_FALSE(shown.empty()) << dialog << "_" << id;
        EXPECT_TRUE(labels.insert(shown).second) << shown << " stands for two tokens";
    }
    std::u16string player;
    ASSERT_TRUE(gui->GetText(player, Fm3::String("dialog_player")));
    Fm3::String ascii;
    EXPECT_TRUE(Fm3::WideToAsciiString(ascii, player)) << Narrow(player);
    EXPECT_FALSE(player.empty());
}

// Every named key gets a name of its own through the system's key names,
// not its text id.
TEST_P(CommonScreens, EveryNamedKeyHasANameOfItsOwn)
{
    Start(GetParam());
    // Engine key ids 0-11 are the function keys, named by number; 12-55 the
    // named keys; 56 a key with a character.
    std::set<std::string> names;
    for (int id = 12; id <= 55; ++id)
    {
        const int code = 1000 + id;
        system.keyIds[code] = id;
        const std::string name = Narrow(system.GetKeyName(code));
        EXPECT_NE(name.rfind("key_", 0), 0u) << "key " << id << " shows its text id " << name;
        EXPECT_NE(name.rfind('#', 0), 0u) << "key " << id << " has no name";
        EXPECT_TRUE(names.insert(name).second) << "two keys are called " << name;
    }
}

// The settings window over the edition's own options: every page, both
// results of the test, the first and a later start. Each text it forms
// ("startup_" + word, + option, + option "_" value) is in the table, and the
// widgets' font has each of its characters (as for the box of a minimised
// game).
TEST_P(CommonScreens, TheSettingsWindowFindsEveryTextItForms)
{
    Start(GetParam());
    std::unique_ptr<TiXmlDocument> appConfig(
        Fm3::LoadXmlDocument(Fm3::String("AppConfig.xml"), files, &application));
    ASSERT_NE(appConfig, nullptr);
    LauncherDoubles::InTempDirectory folder;
    ASSERT_TRUE(folder.entered);

    std::vector<std::string> seen;
    const auto check = [&](const std::u16string& text, const std::string& where)
    {
        const std::string narrow = Narrow(text);
        seen.push_back(narrow);
        EXPECT_NE(narrow.rfind("startup_", 0), 0u) << where << " shows its text id " << narrow;
        EXPECT_FALSE(narrow.empty()) << where;
        for (char16_t c : text)
        {
            std::vector<unsigned char> coverage;
            int width = 0, rows = 0, left = 0, top = 0;
            EXPECT_TRUE(
                c == u'\r' || c == u'\n' ||
                Fm3::WidgetFont::GetGlyph(c, Fm3::WidgetFont::Small, coverage, width, rows, left, top))
                << where << ": " << narrow;
        }
    };

    for (const bool firstStart : {true, false})
    {
        if (!firstStart)
            std::ofstream("SystemConfig.xml") << "<systemconfig/>";
        LauncherDoubles::ListedDriver driver({{800, 600, 32, 60}, {1024, 768, 32, 60}});
        Fm3::FmFullscreen modes(driver);
        EditionApplication app(&journal, new TiXmlDocument(*appConfig));
        ASSERT_TRUE(app.LoadSystemConfig());
        ASSERT_EQ(app.IsNewSystemConfig(), firstStart);
        Fm3::SettingsPages pages(modes);
        pages.Open(texts, &app, nullptr);
        check(pages.GetText(Fm3::String("startup_title")), "title");
        const std::pair<int, bool> shown[] = {
            {Fm3::SettingsPages::Main, true},          {Fm3::SettingsPages::TestRunning, true},
            {Fm3::SettingsPages::TestResult, true},    {Fm3::SettingsPages::TestResult, false},
            {Fm3::SettingsPages::QuickSettings, true}, {Fm3::SettingsPages::AllOptions, true},
        };
        for (const auto& [page, good] : shown)
        {
            pages.ShowPage(page, good);
            for (const Fm3::SettingsControl& control : pages.GetControls())
            {
                const std::string where =
                    "page " + std::to_string(page) + " control " + std::to_string(control.id);
                if (control.kind == Fm3::SettingsControl::Label ||
                    control.kind == Fm3::SettingsControl::Button)
                    check(control.text, where);
                for (const std::u16string& item : control.items)
                    check(item, where + " item");
            }
        }
        EXPECT_FALSE(pages.GetOptionBoxes().empty());
    }
    // The options the window lists come from the edition: a handful at least.
    EXPECT_GT(seen.size(), 30u);
    // The box of a minimised game draws the same way.
    for (const char* id : {"continue_game_text", "continue_game_button"})
    {
        std::u16string text;
        EXPECT_TRUE(texts->GetText(text, Fm3::String(id))) << id;
        check(text, id);
    }
}

// The settings window's pages with the edition's texts as the window lays
// them out in the widgets' font: every label's lines (wrapped between words
// as the window wraps them) stand in its box, no word is cut, no label box
// reaches into another control, and every caption and list entry fits the
// inside of its button or list.
TEST_P(CommonScreens, TheSettingsWindowsLabelsStandInTheirBoxesBesideTheirControls)
{
    ASSERT_TRUE(Fm3::WidgetFont::IsAvailable()) << Fm3::WidgetFont::FontPath;
    Start(GetParam());
    std::unique_ptr<TiXmlDocument> appConfig(
        Fm3::LoadXmlDocument(Fm3::String("AppConfig.xml"), files, &application));
    ASSERT_NE(appConfig, nullptr);
    LauncherDoubles::InTempDirectory folder;
    ASSERT_TRUE(folder.entered);
    constexpr Fm3::WidgetFont::Size Size = Fm3::WidgetFont::Small;
    const auto utf8 = [](const std::u16string& text)
    {
        std::u16string kept;
        for (char16_t c : text)
        {
            if (c != u'\r')
                kept += c;
        }
        std::string out;
        Fm3::WideToUtf8(out, kept);
        return out;
    };
    const auto width = [](const std::string& text) { return Fm3::WidgetFont::GetTextWidth(text, Size); };

    for (const bool firstStart : {true, false})
    {
        if (!firstStart)
            std::ofstream("SystemConfig.xml") << "<systemconfig/>";
        LauncherDoubles::ListedDriver driver({{800, 600, 32, 60}, {1280, 1024, 32, 75}});
        Fm3::FmFullscreen modes(driver);
        EditionApplication app(&journal, new TiXmlDocument(*appConfig));
        ASSERT_TRUE(app.LoadSystemConfig());
        Fm3::SettingsPages pages(modes);
        pages.Open(texts, &app, nullptr);
        const std::pair<int, bool> shown[] = {
            {Fm3::SettingsPages::Main, true},          {Fm3::SettingsPages::TestRunning, true},
            {Fm3::SettingsPages::TestResult, true},    {Fm3::SettingsPages::TestResult, false},
            {Fm3::SettingsPages::QuickSettings, true}, {Fm3::SettingsPages::AllOptions, true},
        };
        for (const auto& [page, good] : shown)
        {
            pages.ShowPage(page, good);
            const std::vector<Fm3::SettingsControl>& controls = pages.GetControls();
            for (std::size_t i = 0; i < controls.size(); ++i)
            {
                const Fm3::SettingsControl& control = controls[i];
                const std::string text = utf8(control.text);
                const std::string where = "page " + std::to_string(page) + " \"" + text + "\"";
                if (control.kind == Fm3::SettingsControl::Label)
                {
                    const std::vector<std::string> lines = Fm3::WidgetFont::Wrap(text, control.width, Size);
                    EXPECT_LE(static_cast<int>(lines.size()) * Fm3::WidgetFont::GetLineHeight(Size),
                              control.height)
                        << where << " takes " << lines.size() << " lines";
                    std::string word;
                    for (const char c : text + " ")
                    {
                        if (c != ' ' && c != '\n')
                        {
                            word += c;
                            continue;
                        }
                        EXPECT_LE(width(word), control.width) << where << ": " << word << " is cut";
                        word.clear();
                    }
                    for (std::size_t j = 0; j < controls.size(); ++j)
                    {
                        const Fm3::SettingsControl& other = controls[j];
                        if (j == i || other.kind == Fm3::SettingsControl::Label)
                            continue;
                        const bool apart =
                            control.x + control.width <= other.x || other.x + other.width <= control.x ||
                            control.y + control.height <= other.y || other.y + other.height <= control.y;
                        EXPECT_TRUE(apart)
                            << where << " reaches into the control at " << other.x << "," << other.y;
                    }
                }
                else if (control.kind == Fm3::SettingsControl::Button)
                {
                    EXPECT_LE(width(text), control.width - 8) << where;
                }
                for (const std::u16string& item : control.items)
                {
                    // The list's inside: left of its arrow button.
                    EXPECT_LE(width(utf8(item)), control.width - (control.height - 4) - 6)
                        << where << " item " << utf8(item);
                }
            }
        }
    }
}

// The loading screen walks the hints from "hint0" up to the first missing
// one; the next hint after the last is "hint0" again.
TEST_P(CommonScreens, TheHintsRunWithoutAGapAndAreDifferent)
{
    Start(GetParam());
    std::set<std::string> hints;
    int count = 0;
    for (std::u16string text; texts->GetText(text, Fm3::String(("hint" + std::to_string(count)).c_str()));
         ++count)
        EXPECT_TRUE(hints.insert(Narrow(text)).second) << "hint" << count;
    EXPECT_GE(count, 3);
    // No hint beyond the gap: it would never be shown.
    for (const DemoData::ScreenText& text : DemoData::CommonScreens::File().texts)
    {
        if (text.id.rfind("hint", 0) == 0)
        {
            EXPECT_LT(std::stoi(text.id.substr(4)), count) << text.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CommonScreens, testing::Values("en", "de"));

} // namespace
} // namespace CommonScreenTests
