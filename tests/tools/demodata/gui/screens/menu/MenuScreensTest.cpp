#include "tools/demodata/gui/screens/MenuScreens.h"

#include "engine/gui/font/GuiFontSet.h"
#include "engine/gui/widget/GuiText.h"
#include "game/app/menu/StateMenuHelp.h"

#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/gui/widget/GuiSlider.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/gui/pictures/PictureArt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Named apart, so that the area tests compiled together keep their names.
namespace MenuScreenTests
{
namespace
{

using DemoData::ScreenDefinition;

enum class Kind
{
    Text,
    Button,
    Radio,
    CheckBox,
    Input,
    Slider,
    Link,
    Model,
    Container
};

const Fm3::Rtti& TypeOf(Kind kind)
{
    switch (kind)
    {
        case Kind::Text:
            return Fm3::GuiText::ClassType();
        case Kind::Button:
            return Fm3::GuiButton::ClassType();
        case Kind::Radio:
            return Fm3::GuiRadio::ClassType();
        case Kind::CheckBox:
            return Fm3::GuiCheckBox::ClassType();
        case Kind::Input:
            return Fm3::GuiInput::ClassType();
        case Kind::Slider:
            return Fm3::GuiSlider::ClassType();
        case Kind::Link:
            return Fm3::GuiAHref::ClassType();
        case Kind::Model:
            return Fm3::GuiModel::ClassType();
        case Kind::Container:
            break;
    }
    return Fm3::GuiContainer::ClassType();
}

struct Lookup
{
    const char* dialog;
    const char* element;
    Kind kind;
};

// Every element the menu states and the menu's dialog kinds look up by name
// (texts they set, buttons whose commands they take, selected or disabled
// buttons, fields, sliders, check boxes, links and model views), with the
// type they need it to be.
const Lookup Lookups[] = {
    // The main menu and the pages it opens without the server.
    {"mainmenu", "play", Kind::Button},
    {"mainmenu", "cashgame", Kind::Button},
    {"mainmenu", "options", Kind::Button},
    {"mainmenu", "exit", Kind::Button},
    {"mainmenu", "website", Kind::Link},
    {"mainmenu", "help", Kind::Button},
    {"mainmenu", "credits", Kind::Button},
    {"mainmenu", "video", Kind::Button},
    {"mainmenu", "version", Kind::Text},
    {"playmenu", "back", Kind::Button},
    {"playmenu", "training", Kind::Button},
    {"playmenu", "qualify", Kind::Button},
    {"playmenu", "challenge", Kind::Button},
    {"help", "message", Kind::Text},
    {"help", "page0", Kind::Button},
    {"help", "page1", Kind::Button},
    {"help", "page2", Kind::Button},
    {"help", "page3", Kind::Button},
    {"help", "back", Kind::Button},
    {"credits", "back", Kind::Button},
    {"exit", "back", Kind::Button},
    {"exit", "exit", Kind::Button},
    {"ad_exit", "back", Kind::Button},
    {"ad_exit", "exit", Kind::Button},
    {"ad_exit", "ad_exitbanner", Kind::Link},
    {"ad_exit", "message", Kind::Text},
    // Options, the profile list and its confirmation, sound and keys.
    {"optionsmenu", "back", Kind::Button},
    {"optionsmenu", "profiles", Kind::Button},
    {"optionsmenu", "player", Kind::Button},
    {"optionsmenu", "sound", Kind::Button},
    {"optionsmenu", "control", Kind::Button},
    {"profilesmenu", "active", Kind::Text},
    {"profilesmenu", "list", Kind::Container},
    {"profilesmenu", "page_up", Kind::Button},
    {"profilesmenu", "page_down", Kind::Button},
    {"profilesmenu", "add", Kind::Button},
    {"profilesmenu", "edit", Kind::Button},
    {"profilesmenu", "delete", Kind::Button},
    {"profilesmenu", "player", Kind::Button},
    {"profilesmenu", "back", Kind::Button},
    {"profiledelete", "title", Kind::Text},
    {"profiledelete", "delete", Kind::Button},
    {"profiledelete", "cancel", Kind::Button},
    {"optionssound", "global", Kind::Slider},
    {"optionssound", "avatar", Kind::Slider},
    {"optionssound", "effects", Kind::Slider},
    {"optionssound", "interface", Kind::Slider},
    {"optionssound", "music", Kind::Slider},
    {"optionssound", "reset", Kind::Button},
    {"optionssound", "back", Kind::Button},
    {"optionscontrol", "key_left", Kind::Button},
    {"optionscontrol", "key_right", Kind::Button},
    {"optionscontrol", "key_accel", Kind::Button},
    {"optionscontrol", "key_break", Kind::Button},
    {"optionscontrol", "key_jump", Kind::Button},
    {"optionscontrol", "key_carve", Kind::Button},
    {"optionscontrol", "key_camera", Kind::Button},
    {"optionscontrol", "key_nexttrack", Kind::Button},
    {"optionscontrol", "key_prevtrack", Kind::Button},
    {"optionscontrol", "reset", Kind::Button},
    {"optionscontrol", "back", Kind::Button},
    // The skier's look.
    {"optionsplayer", "skier", Kind::Model},
    {"optionsplayer", "male", Kind::Button},
    {"optionsplayer", "female", Kind::Button},
    {"optionsplayer", "suit_more", Kind::Button},
    {"optionsplayer", "suit_less", Kind::Button},
    {"optionsplayer", "ski_more", Kind::Button},
    {"optionsplayer", "ski_less", Kind::Button},
    {"optionsplayer", "turn_left", Kind::Button},
    {"optionsplayer", "turn_right", Kind::Button},
    {"optionsplayer", "suit", Kind::Slider},
    {"optionsplayer", "detail", Kind::Slider},
    {"optionsplayer", "register", Kind::Button},
    {"optionsplayer", "edit", Kind::Button},
    {"optionsplayer", "back", Kind::Button},
    // Terms, the registration form and the account's password check.
    {"agb", "agb", Kind::Text},
    {"agb", "page_up", Kind::Button},
    {"agb", "page_down", Kind::Button},
    {"agb", "next", Kind::Button},
    {"agb", "back", Kind::Button},
    {"registration", "registration_nickname", Kind::Input},
    {"registration", "registration_password", Kind::Input},
    {"registration", "registration_confirm", Kind::Input},
    {"registration", "registration_name", Kind::Input},
    {"registration", "registration_surname", Kind::Input},
    {"registration", "registration_birthyear", Kind::Input},
    {"registration", "registration_zip", Kind::Input},
    {"registration", "registration_email", Kind::Input},
    {"registration", "registration_country", Kind::Button},
    {"registration", "registration_ranking", Kind::Text},
    {"registration", "registration_male", Kind::Radio},
    {"registration", "registration_female", Kind::Radio},
    {"registration", "ranking", Kind::Text},
    {"registration", "ranking_more", Kind::Button},
    {"registration", "ranking_less", Kind::Button},
    {"registration", "more", Kind::Button},
    {"registration", "less", Kind::Button},
    {"registration", "info", Kind::Text},
    {"registration", "info2", Kind::Text},
    {"registration", "registration_info", Kind::CheckBox},
    {"registration", "registration_info2", Kind::CheckBox},
    // The labels that a field error reported by the server colours.
    {"registration", "nickname", Kind::Text},
    {"registration", "password", Kind::Text},
    {"registration", "email", Kind::Text},
    {"registration", "name", Kind::Text},
    {"registration", "surname", Kind::Text},
    {"registration", "dayofbirth", Kind::Text},
    {"registration", "country", Kind::Text},
    {"registration", "city", Kind::Text},
    {"registration", "back", Kind::Button},
    {"registration", "send", Kind::Button},
    {"editdata", "nickname", Kind::Input},
    {"editdata", "password", Kind::Input},
    {"editdata", "send", Kind::Button},
    {"editdata", "back", Kind::Button},
    // Login and the cash entry's updater box.
    {"login", "nickname", Kind::Input},
    {"login", "password", Kind::Input},
    {"login", "okay", Kind::Button},
    {"login", "register", Kind::Button},
    {"login", "back", Kind::Button},
    {"updater_error", "message", Kind::Text},
    {"updater_error", "update", Kind::Button},
    {"updater_error", "cancel", Kind::Button},
    // The track selections and the tournament box without a tournament.
    {"trackselection", "skier", Kind::Model},
    {"trackselection", "race", Kind::Button},
    {"trackselection", "back", Kind::Button},
    {"trackselection", "player", Kind::Button},
    {"trackselection", "turn_left", Kind::Button},
    {"trackselection", "turn_right", Kind::Button},
    {"videomode_trackselection", "race", Kind::Button},
    {"videomode_trackselection", "back", Kind::Button},
    {"videomode_trackselection", "qualify", Kind::Button},
    {"videomode_trackselection", "challenge", Kind::Button},
    {"ad_networkbox", "message", Kind::Text},
    {"ad_networkbox", "cancel", Kind::Button},
};

class MenuScreens : public ScreenTesting::ScreenFixture
{
protected:
    // The menu's definition of the id, as the game opens it.
    Fm3::GuiContainer* OpenMenuScreen(const std::string& id)
    {
        for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
        {
            if (definition.id == id)
                return Open(definition);
        }
        ADD_FAILURE() << id << " is not among the menu's definitions";
        return nullptr;
    }

    static std::string Shown(Fm3::GuiContainer* dialog, const char* element)
    {
        auto* text =
            static_cast<Fm3::GuiText*>(dialog->FindElement(Fm3::String(element), Fm3::GuiText::ClassType()));
        return text ? SystemDoubles::Narrow(text->GetText()) : "(missing)";
    }
};

TEST_F(MenuScreens, ElementsTheStatesLookUpByNameHaveTheirTypes)
{
    Start();
    std::set<std::string> checked;
    for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
    {
        Fm3::GuiContainer* dialog = Open(definition);
        ASSERT_NE(dialog, nullptr) << definition.id;
        for (const Lookup& lookup : Lookups)
        {
            if (definition.id != lookup.dialog)
                continue;
            checked.insert(lookup.dialog);
            EXPECT_NE(dialog->FindElement(Fm3::String(lookup.element), TypeOf(lookup.kind)), nullptr)
                << definition.id << " has no " << lookup.element << " of the type its state needs";
        }
        // The two track selections: six tracks and three weathers each.
        if (definition.id == "trackselection" || definition.id == "videomode_trackselection")
        {
            for (const std::string button : {"track0", "track1", "track2", "track3", "track4", "track5",
                                             "weather0", "weather1", "weather2"})
                EXPECT_NE(dialog->FindElement(Fm3::String(button.c_str()), Fm3::GuiButton::ClassType()),
                          nullptr)
                    << definition.id << " has no button " << button;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
    for (const Lookup& lookup : Lookups)
        EXPECT_EQ(checked.count(lookup.dialog), 1u)
            << lookup.dialog << " is not among the menu's definitions";
}

// The profile list's kind finds the item by id among the top-level layouts,
// makes one per listed profile and adds it to "list": four fit one page.
TEST_F(MenuScreens, ProfileListItemsGoIntoTheProfileList)
{
    Start();
    Fm3::GuiContainer* dialog = OpenMenuScreen("profilesmenu");
    ASSERT_NE(dialog, nullptr);
    auto* list = static_cast<Fm3::GuiContainer*>(
        dialog->FindElement(Fm3::String("list"), Fm3::GuiContainer::ClassType()));
    ASSERT_NE(list, nullptr);
    TiXmlElement* item = gui->FindXmlElement(Fm3::String("profile_listitem"), Fm3::String());
    ASSERT_NE(item, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        Fm3::GuiElement* made = gui->LoadElement(item);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->IsKindOf(Fm3::GuiContainer::ClassType()));
        list->AddChild(made);
    }
    dialog->UpdateLayout();
    Fm3::Array<Fm3::GuiElement*> names;
    EXPECT_EQ(list->CollectElements(Fm3::GuiButton::ClassType(), names), 4);
    for (int i = 0; i < names.GetQuantity(); ++i)
        EXPECT_STREQ(names[i]->GetName().GetText(), "profile_id");
}

// Laid out in the window, every menu page fits it whole: a page taller than
// the screen hides its bottom row, where the buttons are.
TEST_F(MenuScreens, EveryScreenFitsTheWindow)
{
    Start();
    for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        screen->UpdateLayout();
        EXPECT_LE(screen->GetWidth(), 1.0f) << definition.id;
        EXPECT_LE(screen->GetHeight(), 0.95f) << definition.id;
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

// The weather buttons stand for the weathers 3, 4 and 2: sunny, snowfall
// and ice, the game's three weather pictures; each looks different.
TEST_F(MenuScreens, TheWeatherButtonsShowTheirWeathers)
{
    Start();
    const std::pair<const char*, const char*> weathers[] = {
        {"weather0", "weather_sunny"}, {"weather1", "weather_snowy"}, {"weather2", "weather_icy"}};
    for (const char* id : {"trackselection", "videomode_trackselection"})
    {
        Fm3::GuiContainer* dialog = OpenMenuScreen(id);
        ASSERT_NE(dialog, nullptr) << id;
        for (const auto& [button, picture] : weathers)
        {
            auto* found = static_cast<Fm3::GuiButton*>(
                dialog->FindElement(Fm3::String(button), Fm3::GuiButton::ClassType()));
            ASSERT_NE(found, nullptr) << id << " " << button;
            EXPECT_STREQ(found->GetSource().GetText(), picture) << id << " " << button;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
    // A list, not a set: gcc 12 warns falsely in the set's inlined
    // comparison of byte vectors.
    std::vector<std::vector<std::uint8_t>> looks;
    for (const auto& [button, picture] : weathers)
    {
        const std::string name = std::string(picture) + "_n";
        int width = 0;
        int height = 0;
        DemoData::PictureArt::SizeOf(name, width, height);
        std::vector<std::uint8_t> look = DemoData::PictureArt::Draw(name, width, height);
        EXPECT_EQ(std::find(looks.begin(), looks.end(), look), looks.end()) << picture << " looks like another weather";
        looks.push_back(std::move(look));
    }
}

// The form's newsletter choices look like tick boxes, not like buttons
// without a caption: the tick box picture, about as wide as high in the
// window at both sizes.
TEST_F(MenuScreens, TheNewsletterChoicesAreSquareTickBoxes)
{
    Start();
    for (const WindowSize& size : WindowSizes)
    {
        SetWindow(size);
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Fm3::GuiContainer* form = OpenMenuScreen("registration");
        ASSERT_NE(form, nullptr);
        gui->Update(0.0);
        form->UpdateLayout();
        for (const char* id : {"registration_info", "registration_info2"})
        {
            auto* box = dynamic_cast<Fm3::GuiCheckBox*>(form->FindElement(Fm3::String(id), Fm3::GuiCheckBox::ClassType()));
            ASSERT_NE(box, nullptr) << id;
            EXPECT_STREQ(box->GetSource().GetText(), "tickbox") << id;
            const float across = box->GetWidth() * static_cast<float>(size.width);
            const float down = box->GetHeight() * static_cast<float>(size.height);
            ASSERT_GT(down, 0.0f) << id;
            EXPECT_NEAR(across / down, 1.0f, 0.15f) << id << " is " << across << " by " << down << " pixels";
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The skier previews show a standing skier: on a 4:3 window their views
// are taller than wide, and tall enough to make the skier out.
TEST_F(MenuScreens, TheSkierPreviewsStandUpright)
{
    Start();
    for (const char* id : {"optionsplayer", "trackselection"})
    {
        Fm3::GuiContainer* dialog = OpenMenuScreen(id);
        ASSERT_NE(dialog, nullptr) << id;
        dialog->UpdateLayout();
        Fm3::GuiElement* view = dialog->FindElement(Fm3::String("skier"), Fm3::GuiModel::ClassType());
        ASSERT_NE(view, nullptr) << id;
        EXPECT_GE(view->GetHeight() * 600.0f, view->GetWidth() * 800.0f) << id;
        EXPECT_GE(view->GetHeight(), 0.3f) << id;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The exit state shows the edition's current exit banner by replacing the
// banner's state pictures ("ad_exitbanner" + "_n", "_mo", "_dwn", "_dwnmo")
// while it opens "ad_exit": the banner must draw one of those pictures.
TEST_F(MenuScreens, TheExitBannerShowsTheBannerTheExitStateChose)
{
    Start();
    for (const char* suffix : {"_n", "_mo", "_dwn", "_dwnmo"})
    {
        Fm3::GuiElementReplacement replacement;
        replacement.id = Fm3::String((std::string("ad_exitbanner") + suffix).c_str());
        replacement.to = Fm3::String((std::string("ad_menu_exit0") + suffix).c_str());
        gui->AddElementReplacement(replacement);
    }
    Fm3::GuiContainer* dialog = OpenMenuScreen("ad_exit");
    ASSERT_NE(dialog, nullptr);
    Fm3::GuiElement* banner = dialog->FindElement(Fm3::String("ad_exitbanner"), Fm3::GuiButton::ClassType());
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->GetNode(), nullptr);
    EXPECT_NE(banner->GetNode()->FindObjectNamed(Fm3::String("ad_menu_exit0_n")), nullptr)
        << "the banner does not show the chosen banner's picture";
}

// A link draws its text in the link colour over its picture: the two must
// differ enough in lightness for the text to be read.
TEST_F(MenuScreens, EveryLinksTextStandsOutFromItsPicture)
{
    Start();
    const auto lightness = [](float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; };
    for (const ScreenDefinition& definition : DemoData::MenuScreens::File().definitions)
    {
        Fm3::GuiContainer* screen = Open(definition);
        ASSERT_NE(screen, nullptr) << definition.id;
        Fm3::Array<Fm3::GuiElement*> links;
        screen->CollectElements(Fm3::GuiAHref::ClassType(), links);
        for (int i = 0; i < links.GetQuantity(); ++i)
        {
            auto* link = static_cast<Fm3::GuiAHref*>(links[i]);
            if (link->GetText().empty())
                continue;
            // The picture's mean colour where it covers.
            const std::string picture = link->GetSource().GetText();
            int width = 0;
            int height = 0;
            DemoData::PictureArt::SizeOf(picture, width, height);
            const std::vector<std::uint8_t> pixels = DemoData::PictureArt::Draw(picture, width, height);
            double sum = 0.0;
            int covered = 0;
            for (std::size_t p = 0; p + 3 < pixels.size(); p += 4)
            {
                if (pixels[p + 3] < 128)
                    continue;
                sum += lightness(pixels[p] / 255.0f, pixels[p + 1] / 255.0f, pixels[p + 2] / 255.0f);
                ++covered;
            }
            ASSERT_GT(covered, 0) << picture;
            const Fm3::ColorRGBA& text = link->GetColor();
            EXPECT_GE(std::abs(lightness(text.r, text.g, text.b) - sum / covered), 0.3)
                << definition.id << ": the link " << link->GetName().GetText() << " on the picture "
                << picture;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
        made.clear();
    }
}

struct Alias
{
    const char* id;
    const char* target;
    const char* dialog;
    const char* element;
    const char* shown;
};

// The aliases the menu states set before they open a page make one of its
// elements read another text.
TEST_F(MenuScreens, AliasedElementsReadTheirTargets)
{
    const Alias aliases[] = {
        {"optionsmenu_player", "optionssound_avatar", "optionsmenu", "player", "Skier"},
        {"trackselection_player", "optionssound_avatar", "trackselection", "player", "Skier"},
        {"ad_exit_message", "exit_message", "ad_exit", "message", "Do you really want to quit the game?"},
        {"ad_exit_ad_exitbanner_href", "mainmenu_website_href", "ad_exit", "ad_exitbanner", ""},
        // Editing an account, the form's "send" reads as the okay button.
        {"dialog_send", "dialog_okay", "registration", "send", "OK"},
        // ... and the form is titled as the page that asked for the password.
        {"registration_title", "editdata_title", "registration", "title", "Change account data"},
    };
    Start();
    for (const Alias& alias : aliases)
    {
        gui->SetAlias(Fm3::String(alias.id), Fm3::String(alias.target));
        Fm3::GuiContainer* dialog = OpenMenuScreen(alias.dialog);
        ASSERT_NE(dialog, nullptr) << alias.dialog;
        if (std::string(alias.element) == "ad_exitbanner")
        {
            auto* link = static_cast<Fm3::GuiAHref*>(
                dialog->FindElement(Fm3::String(alias.element), Fm3::GuiAHref::ClassType()));
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(SystemDoubles::Narrow(link->GetHref()), "http://[gameserver]/site");
        }
        else
        {
            EXPECT_EQ(Shown(dialog, alias.element), alias.shown) << alias.id;
        }
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

class MenuScreenTexts : public MenuScreens, public testing::WithParamInterface<const char*>
{
protected:
    bool Has(const std::string& id)
    {
        std::u16string text;
        return texts->GetText(text, Fm3::String(id.c_str()));
    }
};

// The texts the menu states look up by id themselves, not through an
// element: boxes' messages, the help pages and the form's lists.
TEST_P(MenuScreenTexts, TextsTheStatesLookUpAreFound)
{
    Start(GetParam());
    for (const char* id : {"message_updater",
                           "message_hitkey_escape",
                           "optionscontrol_shared",
                           "message_start",
                           "message_track_unavailable",
                           "message_track_load_failed",
                           "message_noemptyfields",
                           "message_bad_nickname",
                           "message_profileexists",
                           "message_bad_password",
                           "message_bad_name",
                           "message_bad_surname",
                           "message_bad_email",
                           "message_bad_birthyear",
                           "message_bad_zip",
                           "message_password_confirm_missmatch",
                           "message_bad_sex",
                           "message_register",
                           "message_register_data",
                           "message_register_ok",
                           "message_register_data_ok",
                           "message_register_nickname",
                           "message_register_password",
                           "message_register_email",
                           "message_register_name",
                           "message_register_surname",
                           "message_register_birthyear",
                           "message_register_country",
                           "message_register_zip",
                           "exit_message",
                           "optionssound_avatar",
                           "mainmenu_website",
                           "mainmenu_website_href",
                           "playmenu_training",
                           "registration_info",
                           "registration_info2"})
        EXPECT_TRUE(Has(id)) << id;
    // The countries are offered only while the edition does not hide them.
    EXPECT_FALSE(Has("registration_country_invisible"));
    // Each of the four help pages has a message.
    for (int page = 0; page < 4; ++page)
    {
        int found = 0;
        for (int message = 0; message < 5; ++message)
        {
            char id[32];
            std::snprintf(id, sizeof id, "help_page%d_msg%d", page, message);
            found += Has(id) ? 1 : 0;
        }
        EXPECT_GT(found, 0) << "help page " << page;
    }
    // The form reads the number behind "country" of every id that begins so:
    // each must be one, and there must be a choice.
    Fm3::Array<Fm3::String> countries;
    ASSERT_TRUE(texts->GetTextIds(countries, Fm3::String("country")));
    EXPECT_GE(countries.GetQuantity(), 2);
    for (int i = 0; i < countries.GetQuantity(); ++i)
    {
        const std::string id = countries[i].GetText();
        const std::string number = id.substr(7);
        EXPECT_FALSE(number.empty()) << id;
        for (char c : number)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << id;
    }
    // With fewer than two rankings the form hides the ranking row.
    int rankings = 0;
    for (int i = 0; i < 32; ++i)
        rankings += Has("registration_ranking" + std::to_string(i)) ? 1 : 0;
    EXPECT_GE(rankings, 2);
}

// The help state writes a page's messages into the laid-out page: every
// line of every page lies within the message's height, where the text is
// drawn.
TEST_P(MenuScreenTexts, EveryHelpPageShowsAllItsLines)
{
    Start(GetParam());
    Fm3::GuiDialog* help = gui->CreateDialog(Fm3::String("help"), false, Fm3::String("dialog"), 0);
    ASSERT_NE(help, nullptr);
    gui->Update(0.0);
    auto* message = static_cast<Fm3::GuiText*>(help->FindElement(Fm3::String("message"), Fm3::GuiText::ClassType()));
    ASSERT_NE(message, nullptr);
    const float lineHeight = gui->GetDefaultFont()->GetSize();
    ASSERT_GT(lineHeight, 0.0f);
    for (int page = 0; page < StateMenuHelp::PageCount; ++page)
    {
        SCOPED_TRACE(page);
        std::u16string text;
        int messages = 0;
        for (int i = 0; i < StateMenuHelp::TextsPerPage; ++i)
        {
            std::u16string line;
            if (gui->GetText(line, Fm3::String(("help_page" + std::to_string(page) + "_msg" + std::to_string(i)).c_str())))
            {
                text += line + u"<br/><br/>";
                ++messages;
            }
        }
        help->SetElementText(Fm3::String("message"), text, Fm3::GuiText::ClassType());
        EXPECT_GE(message->GetLineQuantity(), messages);
        // A line is drawn while its top lies within the height.
        const int drawn = static_cast<int>(message->GetHeight() / lineHeight + 1e-4f) + 1;
        EXPECT_GE(drawn, message->GetLineQuantity())
            << "the page has " << message->GetLineQuantity() << " lines, room for " << drawn;
    }
}

// The terms of use fit one page: the registration pages them by the
// text's lines, and an item broken across two pages reads as two.
TEST_P(MenuScreenTexts, TheTermsFitOnePage)
{
    Start(GetParam());
    Fm3::GuiDialog* terms = gui->CreateDialog(Fm3::String("agb"), false, Fm3::String("dialog"), 0);
    ASSERT_NE(terms, nullptr);
    gui->Update(0.0);
    auto* text = static_cast<Fm3::GuiText*>(terms->FindElement(Fm3::String("agb"), Fm3::GuiText::ClassType()));
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->GetMaxLines(), 0);
    EXPECT_LE(text->GetLineQuantity(), text->GetMaxLines());
    EXPECT_GE(text->GetLineQuantity(), 9) << "nine items";
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuScreenTexts, testing::Values("en", "de"));

} // namespace
} // namespace MenuScreenTests
