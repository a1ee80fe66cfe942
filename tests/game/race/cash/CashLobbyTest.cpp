// The cash lobby: its tabs, the lobby redrawn over the server's update
// pushes (antes, balance, matches and their details), the ski values and the
// turning ski, the commands that start a game, and the ways out: the menu
// (through the logout while the connection is open) and the deposit page.

#include "game/race/cash/CashStateSupport.h"
#include "game/race/NamedCommand.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/scene/graph/Node.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashStartMenu.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace CashStateTesting;

namespace CashLobbyTesting
{

using Pairs = std::vector<std::pair<std::string, std::u16string>>;

// Turns each char into one UTF-16 unit, which is right for ASCII only; it is used here for the
// digits of a number.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The pairs of an update push: the account and up to six matches, each
// given as id, ante, state.
Pairs Update(const std::u16string& balance, const std::vector<std::u16string>& antes,
             const std::vector<std::vector<std::u16string>>& matches = {})
{
    // The best time is in milliseconds: 83456 is one minute and 23456 ms, shown as " 1:23.456".
    // Antes and matches not given leave their keys out altogether, which differs from an ante
    // given as an empty text.
    Pairs pairs = {{"command", u"update"}, {"balance", balance}, {"toptime", u"83456"}};
    for (std::size_t i = 0; i < antes.size(); ++i)
        pairs.emplace_back("ante" + std::to_string(i), antes[i]);
    // Each match needs its three texts, as they are read by index without a check. The number at
    // the end of a key ties it to its match, so the first match gets matchid0, ma0 and state0.
    for (std::size_t i = 0; i < matches.size(); ++i)
    {
        const std::string n = std::to_string(i);
        pairs.emplace_back("matchid" + n, matches[i][0]);
        pairs.emplace_back("ma" + n, matches[i][1]);
        pairs.emplace_back("state" + n, matches[i][2]);
    }
    return pairs;
}

class CashLobbyTest : public CashStateFixture
{
protected:
    // Looks in the registry of the state stack and not at its top, so the lobby is still found
    // after another state has taken over. Null until the registry holds one.
    StateCashStartMenu* Lobby() const
    {
        Fm3::Pointer<Fm3::ModeState>* found =
            mode->GetStack()->GetRegistry().Find(Fm3::String("StateCashStartMenu"));
        return found ? dynamic_cast<StateCashStartMenu*>(found->Get()) : nullptr;
    }

    // Into the lobby, its dialogs linked.
    void Enter()
    {
        // The state opens its tab dialog on entry, and the GUI's update with no time passing links
        // it, so that its elements can be looked up right after.
        mode->SetState(&StateCashStartMenu::ClassType());
        gui->Update(0.0);
    }

    // The update pushed by the server, and the frame that follows.
    void Push(const Pairs& pairs)
    {
        // Goes the way a real push does: the list becomes an event, the mode passes it on, then
        // one frame of the mode and one of the GUI follow. The GUI comes last so that dialogs
        // opened anew during the mode's frame are linked when the test reads them.
        Fm3::MmxNameValueList list;
        for (const auto& [name, value] : pairs)
            list.Add(Fm3::String(name.c_str()), value);
        CashPushEventUpdate update(list);
        mode->OnEvent(&update);
        mode->Update(0.0);
        gui->Update(0.0);
    }

    // Needs a lobby in the registry, so Enter has to come first. Null once the lobby has closed
    // its tab.
    Fm3::GuiDialog* TabDialog() const { return Lobby()->mpTabDialog; }
    std::string TabName() const
    {
        Fm3::GuiDialog* dialog = TabDialog();
        return dialog ? dialog->GetName().GetText() : std::string();
    }

    // Accepts a null dialog, so a missing tab shows as a missing element and a failed check
    // instead of a crash.
    Fm3::GuiElement* Element(Fm3::GuiDialog* dialog, const std::string& id) const
    {
        return dialog ? dialog->FindElementByName(Fm3::String(id.c_str())) : nullptr;
    }
    // Null as well when the element exists but is no button.
    Fm3::GuiButton* Button(const std::string& id) const
    {
        return dynamic_cast<Fm3::GuiButton*>(Element(TabDialog(), id));
    }

    // The text the element shows in the tab dialog; "<none>" without it.
    std::string TabShown(const std::string& id) const { return ShownIn(TabDialog(), id.c_str()); }

    // The element of the tab dialog raises its command as the GUI hands it
    // to the top state.
    void Click(const std::string& id)
    {
        // Only the tab dialog is searched; the buttons of the match details on top of it are
        // raised with Command instead. A failed assertion here leaves this helper only, and the
        // calling test goes on.
        Fm3::GuiElement* element = Element(TabDialog(), id);
        ASSERT_NE(element, nullptr) << id;
        gui->SendCommand(element);
        gui->Update(0.0);
    }

    // The profile's ski values.
    std::vector<int> Ski() const
    {
        // The order carve, grip, speed holds for every list of ski values in this file.
        return {ProfileConfig::GetSkiCarve(profile), ProfileConfig::GetSkiGrip(profile),
                ProfileConfig::GetSkiSpeed(profile)};
    }
    void SetSki(const std::vector<int>& values)
    {
        ProfileConfig::SetSkiCarve(profile, values[0]);
        ProfileConfig::SetSkiGrip(profile, values[1]);
        ProfileConfig::SetSkiSpeed(profile, values[2]);
    }
    // The ski values the tab shows in its number fields and its sliders.
    std::vector<int> ShownSki() const
    {
        // Six numbers, field and slider in turn for each value. A widget that is missing or of
        // another type gives -1, which no expected value equals.
        std::vector<int> shown;
        for (const char* name : {"carve", "grip", "speed"})
        {
            auto* field = dynamic_cast<Fm3::GuiInput*>(Element(TabDialog(), name));
            auto* slider = dynamic_cast<Fm3::GuiSlider*>(Element(TabDialog(), std::string(name) + "_slide"));
            shown.push_back(field ? field->GetIntValue() : -1);
            shown.push_back(slider ? static_cast<int>(slider->GetValue()) : -1);
        }
        return shown;
    }
    // Joins the names of all buttons that are down. Comparing with a single name thus also catches
    // none down, an empty text, and two down at once, such as "ante0ante1".
    std::string SelectedIn(const char* prefix, int count) const
    {
        std::string selected;
        for (int i = 0; i < count; ++i)
        {
            Fm3::GuiButton* button = Button(prefix + std::to_string(i));
            if (button && button->IsDown())
                selected += prefix + std::to_string(i);
        }
        return selected;
    }

    std::vector<std::string> Entries(const std::string& prefix) const
    {
        return RaceTesting::EntriesIn(journal, prefix);
    }
    int Count(const std::string& line) const { return RaceTesting::CountIn(journal, line); }
};

} // namespace CashLobbyTesting

using namespace CashLobbyTesting;

TEST_F(CashLobbyTest, TheFirstEntryShowsTheLobbyTabAndTheTabsSwitch)
{
    // The lobby shows no racers, and the race clock runs.
    auto* racer = new RaceTesting::FakeRacer(mode, "own", &journal);
    // The racer is made known to the mode in all three places, as avatar, own skier and focus, and
    // the race is paused, so that the checks after Enter show the lobby undoing each of them.
    mode->AddAvatar(racer);
    mode->mpOwnSkier = racer;
    mode->SetFocusAvatar(racer);
    mode->PauseRace();
    Enter();
    ASSERT_TRUE(mode->IsTopState(&StateCashStartMenu::ClassType()));
    EXPECT_EQ(mode->GetAvatarCount(), 0);
    EXPECT_EQ(mode->GetOwnSkier(), nullptr);
    EXPECT_EQ(mode->GetFocusAvatar(), nullptr);
    EXPECT_FALSE(mode->paused);
    EXPECT_EQ(TabName(), "startmenu_cash_lobby");
    EXPECT_TRUE(Button("lobby") && Button("lobby")->IsDown());
    // The tab's texts come from the lobby's own ids.
    EXPECT_EQ(Count("gui alias startmenu_cash_lobby_nogames message_cash_nogames"), 1);
    EXPECT_EQ(Count("gui alias startmenu_cash_lobby_race startmenu_cash_race"), 1);

    // The lobby tab is open at the start, so it stands last: every click leads to a different tab,
    // and every one has a tab to close.
    const std::pair<const char*, const char*> tabs[] = {
        {"help", "startmenu_cash_help"}, {"ski", "startmenu_cash_ski"}, {"lobby", "startmenu_cash_lobby"}};
    for (const auto& [command, dialog] : tabs)
    {
        SCOPED_TRACE(command);
        // Kept to show that the switch opens another dialog and closes this one exactly once.
        Fm3::GuiDialog* before = TabDialog();
        journal.clear();
        Click(command);
        EXPECT_EQ(TabName(), dialog);
        EXPECT_NE(TabDialog(), before);
        EXPECT_EQ(Count("gui close " + std::string(before->GetName().GetText()) + " -1"), 1)
            << "one tab at a time";
        EXPECT_TRUE(Button(command) && Button(command)->IsDown());
    }

    // Back in the lobby later, the tab last shown opens again.
    Click("help");
    // The ski tab's commands count there only.
    SetSki({10, 10, 10});
    // The help tab has no such button to click, so the command is handed to the lobby directly. It
    // must be refused and the values left at 10 each.
    NamedCommand preset(gui.get(), "preset0");
    EXPECT_FALSE(Lobby()->OnCommand(&preset));
    EXPECT_EQ(Ski(), (std::vector<int>{10, 10, 10}));
    // The lobby object outlives its time as top state and remembers its tab, which is why its
    // dialog can be checked here and "help" opens again below.
    mode->SetState(&StateCashLogin::ClassType());
    gui->Update(0.0);
    EXPECT_EQ(TabDialog(), nullptr) << "the tab closes with the lobby";
    Enter();
    EXPECT_EQ(TabName(), "startmenu_cash_help");
}

TEST_F(CashLobbyTest, TheLobbyRedrawsOverTheUpdatePushes)
{
    // One more than the lobby lists, with different antes and states so that a wrong order would
    // show.
    const std::vector<std::vector<std::u16string>> sixMatches = {
        {u"m-1", u"1.00", u"gewonnen"}, {u"m-2", u"2.00", u"verloren"}, {u"m-3", u"1.00", u"offen"},
        {u"m-4", u"5.00", u"offen"},    {u"m-5", u"1.00", u"offen"},    {u"m-6", u"1.00", u"offen"},
    };
    const struct
    {
        const char* what;
        // An index into the three antes, not an amount: 2 stands for the button "ante2".
        int storedAnte;
        Pairs push;
        // The three ante buttons' texts, "x" for a disabled one after it.
        std::vector<std::string> antes;
        const char* selectedAnte;
        int storedAfter;
        // Whether "race" and "challenge" can be pressed. The rows keep them shut without a
        // balance, and where the selected ante has no text.
        bool raceOpen;
        // The match buttons shown, in order: the line's words are texts of the
        // edition (their ids here), the ante and state the platform's.
        std::vector<std::string> matches;
    } cases[] = {
        {"antes 0 and 1 only with a stored ante of 2",
         2,
         Update(u"12.50", {u"1.00", u"2.00"}),
         {"1.00", "2.00", "- x"},
         "ante1",
         1,
         true,
         {}},
        {"every ante offered keeps the stored one",
         2,
         Update(u"12.50", {u"1.00", u"2.00", u"5.00"}),
         {"1.00", "2.00", "5.00"},
         "ante2",
         2,
         true,
         {}},
        {"no ante offered keeps the stored one",
         2,
         Update(u"12.50", {}),
         {"- x", "- x", "- x"},
         "ante2",
         2,
         false,
         {}},
        {"a known balance without ante0",
         0,
         Update(u"12.50", {u"", u"2.00", u"5.00"}),
         {"- x", "2.00", "5.00"},
         "ante0",
         0,
         false,
         {}},
        {"no balance", 0, Update(u"", {u"1.00"}), {"1.00", "- x", "- x"}, "ante0", 0, false, {}},
        {"one match",
         0,
         Update(u"3.00", {u"1.00"}, {{u"m-9", u"1.00", u"gewonnen"}}),
         {"1.00", "- x", "- x"},
         "ante0",
         0,
         true,
         {"startmenu_cash_match_line 1.00, gewonnen<br/>startmenu_cash_match_line_id m-9"}},
        {"six matches list five",
         0,
         Update(u"3.00", {u"1.00"}, sixMatches),
         {"1.00", "- x", "- x"},
         "ante0",
         0,
         true,
         {"startmenu_cash_match_line 1.00, gewonnen<br/>startmenu_cash_match_line_id m-1",
          "startmenu_cash_match_line 2.00, verloren<br/>startmenu_cash_match_line_id m-2",
          "startmenu_cash_match_line 1.00, offen<br/>startmenu_cash_match_line_id m-3",
          "startmenu_cash_match_line 5.00, offen<br/>startmenu_cash_match_line_id m-4",
          "startmenu_cash_match_line 1.00, offen<br/>startmenu_cash_match_line_id m-5"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The mode lives through all rows, so the antes of the row before are cleared, and both
        // steps come before Enter so that the lobby opens on them.
        ProfileConfig::SetCashAnte(profile, c.storedAnte);
        for (std::u16string& ante : mode->anteTexts)
            ante.clear();
        Enter();
        Push(c.push);
        ASSERT_EQ(TabName(), "startmenu_cash_lobby");
        // Compared with what the mode keeps, so the text of the push has to arrive in the mode and
        // on the tab alike.
        EXPECT_EQ(TabShown("balance_value"), SystemDoubles::Narrow(mode->balanceText));
        EXPECT_EQ(TabShown("toptime_value"), " 1:23.456");
        for (int i = 0; i < 3; ++i)
        {
            // Text and state are checked as one string: an ante not offered shows "-" and is
            // disabled, which makes "- x".
            Fm3::GuiButton* ante = Button("ante" + std::to_string(i));
            ASSERT_NE(ante, nullptr);
            EXPECT_EQ(TabShown("ante" + std::to_string(i)) + (ante->IsDisabled() ? " x" : ""), c.antes[i])
                << i;
        }
        EXPECT_EQ(SelectedIn("ante", 3), c.selectedAnte);
        EXPECT_EQ(ProfileConfig::GetCashAnte(profile), c.storedAfter);
        // The stake is the text of the ante stored after the push. In the first row the stored 2
        // is not offered and drops to 1, so the stake is 2.00; where the button shows only a dash
        // the mode's text has to be empty.
        const std::string stake = c.antes[c.storedAfter];
        EXPECT_EQ(SystemDoubles::Narrow(mode->selectedAnteText), stake == "- x" ? "" : stake)
            << "the race HUD shows the stake of the next race";
        EXPECT_EQ(Button("race")->IsDisabled(), !c.raceOpen);
        EXPECT_EQ(Button("challenge")->IsDisabled(), !c.raceOpen);
        std::vector<std::string> shown;
        // The match elements are there whether used or not; the lobby hides the spare ones, so
        // only visible ones count as listed.
        for (int i = 0; i < StateCashStartMenu::ListedMatches; ++i)
        {
            Fm3::GuiElement* match = Element(TabDialog(), "match" + std::to_string(i));
            ASSERT_NE(match, nullptr);
            if (match->IsVisible())
                shown.push_back(TabShown("match" + std::to_string(i)));
        }
        EXPECT_EQ(shown, c.matches);
        EXPECT_EQ(Element(TabDialog(), "nogames")->IsVisible(), c.matches.empty());
        // Leaves the lobby so that the next row enters it anew instead of finding it already on
        // top.
        mode->SetState(&StateCashLogin::ClassType());
        gui->Update(0.0);
    }
}

TEST_F(CashLobbyTest, MatchDetailsFollowTheUpdates)
{
    // Starts from the first ante, so that the click on "ante1" below has something to change.
    ProfileConfig::SetCashAnte(profile, 0);
    Enter();
    Pairs first =
        Update(u"3.00", {u"1.00", u"2.00"}, {{u"m-1", u"1.00", u"gewonnen"}, {u"m-2", u"2.00", u"offen"}});
    // The keys end in 1 and so belong to the second match, m-2. The two times are milliseconds
    // again: 83456 shows as 1:23.456 and 90001 as 1:30.001.
    first.insert(first.end(), {{"date1", u"2026-12-01"},
                               {"mp1", u"+1.80"},
                               {"mt1", u"83456"},
                               {"mc1", u"1"},
                               {"on1", u"Rival"},
                               {"ot1", u"90001"},
                               {"oc1", u"0"}});
    Push(first);
    Click("ante1");
    EXPECT_EQ(ProfileConfig::GetCashAnte(profile), 1);
    EXPECT_EQ(mode->selectedAnteText, u"2.00");

    // Beyond the list nothing opens.
    Click("match4");
    EXPECT_EQ(Lobby()->GetDialog(), nullptr);

    // The buttons count from 0, so this is the second match of the push, m-2, with its ante of
    // 2.00.
    Click("match1");
    ASSERT_EQ(DialogName(), "startmenu_cash_match");
    EXPECT_EQ(mode->selectedMatchId, u"m-2");
    EXPECT_EQ(mode->selectedAnteText, u"2.00");
    // The own name is not part of the push; it comes from the player's side, while the opponent's
    // is taken from on1.
    const std::pair<const char*, const char*> details[] = {
        {"state", "offen"},        {"date", "2026-12-01"},     {"matchid", "m-2"},
        {"profit", "+1.80"},       {"me_name", "Hanna"},       {"me_time", " 1:23.456"},
        {"me_crashes", "1"},       {"opponent_name", "Rival"}, {"opponent_time", " 1:30.001"},
        {"opponent_crashes", "0"},
    };
    for (const auto& [id, text] : details)
        EXPECT_EQ(Shown(id), text) << id;
    // The label is asked from the GUI, so the check holds whatever text stands behind that id.
    std::u16string anteLabel;
    gui->GetText(anteLabel, Fm3::String("dialog_ante"));
    EXPECT_EQ(Shown("ante"), SystemDoubles::Narrow(anteLabel) + ": 2.00");
    // Set before the push, since the details are shown in a new dialog afterwards and the focus
    // has to be carried over to it.
    TopDialog()->FocusButton(Fm3::String("back"));
    ASSERT_TRUE(static_cast<Fm3::GuiButton*>(Element(TopDialog(), "back"))->HasFocus());

    // An update moves the match to the top with new values: its details
    // show again, the focus where it was.
    Fm3::GuiDialog* before = TopDialog();
    // m-2 now stands first, so its values carry the number 0. The open details follow the id and
    // not the place in the list: by place they would turn into those of m-1.
    Pairs moved =
        Update(u"5.00", {u"1.00", u"2.00"}, {{u"m-2", u"2.00", u"gewonnen"}, {u"m-1", u"1.00", u"gewonnen"}});
    // Only the profit is given this time. The own time of the earlier push must not linger, so the
    // details show dashes for it.
    moved.insert(moved.end(), {{"mp0", u"+3.60"}});
    Push(moved);
    ASSERT_EQ(DialogName(), "startmenu_cash_match");
    EXPECT_NE(TopDialog(), before);
    EXPECT_EQ(Shown("state"), "gewonnen");
    EXPECT_EQ(Shown("profit"), "+3.60");
    EXPECT_EQ(Shown("me_time"), "-:--.---");
    EXPECT_EQ(mode->selectedMatchId, u"m-2");
    auto* back = dynamic_cast<Fm3::GuiButton*>(Element(TopDialog(), "back"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->HasFocus());

    // Gone from the list, the match's details close.
    journal.clear();
    // m-2 is missing now, and so is the second ante, which leaves 1.00 as the only stake for the
    // next race.
    Push(Update(u"5.00", {u"1.00"}, {{u"m-1", u"1.00", u"gewonnen"}}));
    EXPECT_EQ(Lobby()->GetDialog(), nullptr);
    EXPECT_EQ(Entries("gui close startmenu_cash_match"),
              std::vector<std::string>{"gui close startmenu_cash_match -1"});

    // "back" closes them and forgets the match.
    Click("match0");
    ASSERT_EQ(DialogName(), "startmenu_cash_match");
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(Lobby()->GetDialog(), nullptr);
    EXPECT_EQ(mode->selectedMatchId, u"");
    // While details are open this text holds the ante of the match; closing them has to put back
    // the one chosen for the next race.
    EXPECT_EQ(mode->selectedAnteText, u"1.00") << "the stake of the next race again";

    // The details' "replay" fetches the match's replay.
    Click("match0");
    ASSERT_TRUE(Command("replay"));
    EXPECT_TRUE(mode->IsTopState(&StateCashGetReplay::ClassType()));
    // Unlike "back", "replay" keeps the selected match, as the state that fetches the replay has
    // to know which one is meant.
    EXPECT_EQ(mode->selectedMatchId, u"m-1");
    Enter();

    // Of six matches pushed the sixth has no details.
    std::vector<std::vector<std::u16string>> six;
    for (int i = 0; i < 6; ++i)
        six.push_back({u"m-" + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"1.00", u"offen"});
    Push(Update(u"5.00", {u"1.00"}, six));
    // The lobby lists only match0 to match4, so there is no button for the sixth and the command
    // is handed over directly.
    NamedCommand sixth(gui.get(), "match5");
    EXPECT_TRUE(Lobby()->OnCommand(&sixth)) << "the lobby takes the command";
    EXPECT_EQ(Lobby()->GetDialog(), nullptr);
}

TEST_F(CashLobbyTest, TheSkiTabBalancesStoresAndMatchesThePresets)
{
    struct Case
    {
        const char* what;
        std::vector<int> stored;
        // Typed into the field or set on the slider of that name (null:
        // nothing), then the command.
        const char* field;
        // Counts only where a field is named; the other rows leave it at 0.
        int value;
        const char* command;
        std::vector<int> expected;
        // The one preset button that is down afterwards. "preset3" also stands for any values that
        // equal none of the fixed presets.
        const char* preset;
        const char* sum;
    };
    Enter();
    // What exceeds 100 is taken from the larger of the two other values first, then from the last
    // one. Speed slid to 70 over 35, 50, 15 makes 155: the 55 too many take all 50 of grip and 5
    // of carve, giving 30, 0, 70. On a tie carve takes from grip. Sums below 100 are not filled
    // up, a step below 0 changes nothing, and a profile with only zeros gets the values of
    // preset1.
    const Case cases[] = {
        {"a profile without values", {0, 0, 0}, nullptr, 0, nullptr, {35, 50, 15}, "preset1", "100%"},
        {"carve 90 kept", {90, 20, 10}, nullptr, 0, nullptr, {90, 0, 10}, "preset3", "100%"},
        {"values below 100 stay", {10, 10, 10}, nullptr, 0, nullptr, {10, 10, 10}, "preset3", "30%"},
        {"preset0", {10, 10, 10}, nullptr, 0, "preset0", {74, 26, 0}, "preset0", "100%"},
        {"preset2", {10, 10, 10}, nullptr, 0, "preset2", {25, 15, 60}, "preset2", "100%"},
        {"preset3", {74, 26, 0}, nullptr, 0, "preset3", {33, 33, 34}, "preset3", "100%"},
        {"grip typed to 80", {35, 50, 15}, "grip", 80, "grip", {5, 80, 15}, "preset3", "100%"},
        {"speed slid to 70", {35, 50, 15}, "speed_slide", 70, "speed_slide", {30, 0, 70}, "preset3", "100%"},
        {"carve plus on a tie takes from grip",
         {40, 30, 30},
         nullptr,
         0,
         "carve_plus",
         {41, 29, 30},
         "preset3",
         "100%"},
        {"speed minus", {74, 26, 0}, nullptr, 0, "speed_minus", {74, 26, 0}, "preset0", "100%"},
        {"grip plus", {35, 50, 15}, nullptr, 0, "grip_plus", {34, 51, 15}, "preset3", "100%"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows with only a command do not open the tab again, so they rely on an earlier row
        // having left it open. The first row has no command and opens it.
        SetSki(c.stored);
        // The tab shown anew takes the profile's values; the presets and the
        // steps start from the stored ones.
        if (!c.command || c.field)
            Click("ski");
        ASSERT_EQ(TabName(), "startmenu_cash_ski");
        if (c.field)
        {
            // The same field name can mean a number field or a slider, "grip" or "speed_slide", so
            // the type found decides how the value is entered. The command sent afterwards makes
            // the lobby take it over.
            Fm3::GuiElement* element = Element(TabDialog(), c.field);
            if (auto* input = dynamic_cast<Fm3::GuiInput*>(element))
                input->SetText(Widen(std::to_string(c.value)), false);
            else if (auto* slider = dynamic_cast<Fm3::GuiSlider*>(element))
                slider->SetValue(static_cast<float>(c.value), true);
            else
                FAIL() << c.field;
        }
        if (c.command)
            Click(c.command);
        EXPECT_EQ(Ski(), c.expected);
        // Each value twice, for its field and its slider, which have to agree after every change.
        const std::vector<int> shown = {c.expected[0], c.expected[0], c.expected[1],
                                        c.expected[1], c.expected[2], c.expected[2]};
        EXPECT_EQ(ShownSki(), shown) << "fields and sliders";
        EXPECT_EQ(SelectedIn("preset", 4), c.preset);
        EXPECT_EQ(TabShown("sum"), c.sum);
        EXPECT_EQ(TabShown("max"), "100");
    }
    // The values were saved with the profiles when the lobby was left.
    mode->SetState(&StateCashLogin::ClassType());
    // Read back from the file into a fresh configuration, so the check does not look at the values
    // still in memory.
    GameProfileConfig saved;
    auto* document = new TiXmlDocument(profileFolder.File().c_str());
    ASSERT_TRUE(document->LoadFile());
    ASSERT_TRUE(saved.Load(document));
    Profile* player = saved.Find(Fm3::String("Player"));
    ASSERT_NE(player, nullptr);
    // The last row, "grip plus", left 34, 51, 15 in the profile.
    EXPECT_EQ(ProfileConfig::GetSkiGrip(player), 51);
}

TEST_F(CashLobbyTest, TheSkiTurnsOnceNothingLoadsAndTakesTheValuesColours)
{
    // With three styles the valid ones are 0 to 2. Both 7 and -1 lie outside and fall back to the
    // last, 2, while 1 is used as it is.
    const struct
    {
        int styles;
        int profileStyle;
        const char* made;
    } cases[] = {{3, 1, "CreateSki 1"}, {3, 7, "CreateSki 2"}, {3, -1, "CreateSki 2"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.made);
        host.skiStyles = c.styles;
        ProfileConfig::SetSkiStyle(profile, c.profileStyle);
        ProfileConfig::SetSuitStyle(profile, 2);
        SetSki({35, 50, 15});
        Enter();
        // Clears what entering the lobby wrote, so that the one ski made is the one for this
        // click.
        journal.clear();
        Click("ski");
        EXPECT_EQ(Count(c.made), 1);
        StateCashStartMenu* lobby = Lobby();
        // The ski is made at the click but only held back at first; the preview is built by a
        // later frame of the mode, once nothing is loading.
        ASSERT_TRUE(lobby->mpSkiWaiting);
        EXPECT_FALSE(lobby->mpPreviewSkier);

        // The next frame shows it in the tab's model view, lit, and colours
        // it for the values.
        journal.clear();
        mode->Update(0.0);
        EXPECT_FALSE(lobby->mpSkiWaiting);
        ASSERT_TRUE(lobby->mpPreviewSkier);
        ASSERT_TRUE(lobby->mpPreview);
        // The model view gets the node above the ski and not the ski itself.
        EXPECT_EQ(lobby->mpPreviewSkier->GetParent(), lobby->mpPreview.Get());
        auto* view = dynamic_cast<Fm3::GuiModel*>(
            TabDialog()->FindElement(Fm3::String("ski"), Fm3::GuiModel::ClassType()));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetModel(), lobby->mpPreview.Get());
        // Through the ski's own camera, not laid into the tab's picture.
        ASSERT_NE(view->GetCamera(), nullptr);
        EXPECT_NE(lobby->mpPreview->GetParent(), view->GetNode());
        RaceTesting::ExpectViewportOfElement(*view);
        // The line carries suit style, ski style, then grip, carve and speed, so the stored 35,
        // 50, 15 appear as 50 35 15. The ski style is the profile's own number, even 7 or -1, and
        // not the one the ski was made with.
        const std::string colours =
            "ApplyAvatarAppearance 2 " + std::to_string(c.profileStyle) + " 50 35 15 1 1";
        EXPECT_EQ(Count(colours), 1);

        journal.clear();
        // A preset changed while the ski is shown has to colour it again at once: 25, 15, 60
        // arrives as 15 25 60 without another frame in between.
        Click("preset2");
        EXPECT_EQ(Count("ApplyAvatarAppearance 2 " + std::to_string(c.profileStyle) + " 15 25 60 1 1"), 1);

        // Leaving lets the ski go.
        mode->SetState(&StateCashLogin::ClassType());
        gui->Update(0.0);
        // The lobby object stays in the registry, so it has to drop these references itself when
        // it is left.
        EXPECT_FALSE(lobby->mpPreviewSkier);
        EXPECT_FALSE(lobby->mpPreview);
    }
}

TEST_F(CashLobbyTest, RaceAndChallengeAskForAGameOfTheirKind)
{
    Enter();
    Push(Update(u"3.00", {u"1.00", u"2.00"}));
    // "race" comes twice to show that a repeated request counts as a new one.
    const std::pair<const char*, int> cases[] = {{"race", 0}, {"challenge", 1}, {"race", 0}};
    int acquisition = mode->acquisitionId;
    for (const auto& [command, gameMode] : cases)
    {
        SCOPED_TRACE(command);
        // Set to the opposite kind first, so that the right value afterwards can only come from
        // the command.
        mode->gameMode = 1 - gameMode;
        Click(command);
        // Each request raises the id by exactly one; the local copy is raised along with it.
        EXPECT_EQ(mode->acquisitionId, ++acquisition);
        EXPECT_EQ(mode->gameMode, gameMode);
        EXPECT_TRUE(mode->IsTopState(&StateCashAcquireGame::ClassType()));
        Enter();
    }
}

TEST_F(CashLobbyTest, ALostConnectionLeadsToTheBadConnectionStateAndPushesEndInTheLobby)
{
    Fm3::MmxBadConnectionEvent bad;
    Fm3::MmxConnectionClosedEvent closed;
    for (Fm3::Event* event : std::initializer_list<Fm3::Event*>{&bad, &closed})
    {
        // Inside the loop, because the event before has led away from the lobby.
        Enter();
        mode->OnEvent(event);
        EXPECT_TRUE(mode->IsTopState(&StateCashBadConnection::ClassType())) << event->GetType()->GetName();
    }

    // A push other than the update reaches the lobby and goes no further.
    Enter();
    Fm3::MmxNameValueList list;
    list.Add(Fm3::String("command"), u"gameavailable");
    CashPushEventGameAvailable available(list);
    mode->OnEvent(&available);
    EXPECT_TRUE(mode->IsTopState(&StateCashStartMenu::ClassType()));
}

TEST_F(CashLobbyTest, TheMenuWithTheConnectionClosedIsReachedAtOnce)
{
    // No server was started here, so there is no open connection to log out from. The switch is
    // journalled right at the click, and the lobby stays the top state as no logout state comes in
    // between.
    Enter();
    journal.clear();
    Click("menu");
    EXPECT_EQ(Count("SwitchToMenu"), 1);
    EXPECT_TRUE(mode->IsTopState(&StateCashStartMenu::ClassType()));

    // A deposit address that is no web page is not opened; the game ends
    // all the same.
    mode->depositUrl = Fm3::String("file:///etc/passwd");
    Click("deposit");
    EXPECT_EQ(system.GetExitUrl(), u"");
    EXPECT_EQ(system.quits, 1);
}

TEST_F(CashLobbyTest, TheMenuLogsOutOverAnOpenConnectionAndTheDepositEndsTheGame)
{
    StartServer();
    // The account has to be on the platform before the login asks for it; its balance and deposit
    // page are what the checks below look for.
    Fm3::CashPlatform::Account account = PlayerAccount();
    account.balance = "17.25";
    account.depositUrl = "https://cash.example.org/deposit?nick=Hanna";
    server.GetPlatform().AddAccount(account);

    mode->SetState(&StateCashLogin::ClassType());
    ASSERT_TRUE(Pump([&] { return mode->IsTopState(&StateCashStartMenu::ClassType()); }));
    // Waited for on its own, since the lobby can be on top before the balance has come in. The
    // frame after it then redraws the tab with the new value.
    ASSERT_TRUE(Pump([&] { return mode->balanceText == u"17.25"; }));
    mode->Update(0.0);
    gui->Update(0.0);
    EXPECT_EQ(TabShown("balance_value"), "17.25");
    EXPECT_FALSE(Button("race")->IsDisabled());

    // "deposit" ends the game with the login's deposit page to open.
    Click("deposit");
    EXPECT_EQ(system.GetExitUrl(), u"https://cash.example.org/deposit?nick=Hanna");
    EXPECT_EQ(system.quits, 1);

    journal.clear();
    Click("menu");
    // With the connection open the click leads to the logout first. The menu follows only once
    // messages have been pumped, and by then the connection must be closed.
    EXPECT_TRUE(mode->IsTopState(&StateCashLogout::ClassType()));
    ASSERT_TRUE(Pump([&] { return Count("SwitchToMenu") == 1; }));
    EXPECT_TRUE(connection->IsClosed());
    const auto record = server.GetPlatform().GetRecord();
    ASSERT_FALSE(record.empty());
    // The last message the server recorded; its first pair holds the command.
    EXPECT_EQ(record.back()[0].second, "logout");
}
