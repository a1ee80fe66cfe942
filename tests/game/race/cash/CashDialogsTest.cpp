// The cash states' dialog operations, their shared boxes, and the check of
// the web addresses the cash server names before the game ends to open one.

#include "game/race/cash/CashStateSupport.h"

#include "engine/foundation/LineCapture.h"
#include "game/race/cash/CashDialogs.h"
#include "game/race/cash/CashModeState.h"
#include "game/race/cash/ExitUrl.h"
#include "game/race/cash/StateCashReplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CashStateTesting;

namespace CashDialogsTesting
{

// A cash state outside any mode: only its dialog is used.
class ProbeState : public CashModeState
{
};

class CashDialogsTest : public CashStateFixture
{
protected:
    // True only for a whole journal line, so the modal flag, the tag and the closing result in the
    // expected text all count.
    bool Logged(const std::string& line) const
    {
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }
    // The text the element of that id shows in the probe's dialog.
    std::string Text(const char* id) { return ShownIn(probe.GetDialog(), id); }

    ProbeState probe;
};

} // namespace CashDialogsTesting

using namespace CashDialogsTesting;

TEST_F(CashDialogsTest, ADialogReplacesTheStatesLastAndClosingLeavesOtherDialogsOpen)
{
    // A dialog some other part opened stays open whatever the state does.
    Fm3::GuiDialog* other = gui->CreateDialog(Fm3::String("messagebox"), false, Fm3::String(), 0);
    ASSERT_NE(other, nullptr);
    // Both kinds of state have to treat their dialogs alike, so the same steps run over each.
    StateCashReplay replay;
    struct Case
    {
        // The dialog is read through the common base, while showing and closing are wrapped per
        // row and call the concrete class.
        const char* name;
        Fm3::ModeState* state;
        std::function<void(const char*, bool)> show;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"cash state", &probe,
         [&](const char* name, bool modal) { probe.ShowDialog(Fm3::String(name), modal); },
         [&] { probe.CloseDialog(); }},
        {"cash replay", &replay,
         [&](const char* name, bool modal) { replay.ShowDialog(Fm3::String(name), modal); },
         [&] { replay.CloseDialog(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the second row could pass on lines the first one left behind.
        journal.clear();
        c.show("networkbox", true);
        Fm3::GuiElement* first = c.state->GetDialog();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetName(), Fm3::String("networkbox"));
        EXPECT_TRUE(Logged("gui dialog networkbox modal 1 tag '' link 4"));
        // Shown while the first dialog is still open: the state keeps one dialog, so the new one
        // has to close the old one, journalled with the result -1.
        c.show("yesno", false);
        EXPECT_TRUE(Logged("gui dialog yesno modal 0 tag '' link 4"));
        EXPECT_TRUE(Logged("gui close networkbox -1")) << "the earlier dialog of the state closes";
        ASSERT_NE(c.state->GetDialog(), nullptr);
        EXPECT_EQ(c.state->GetDialog()->GetName(), Fm3::String("yesno"));
        c.close();
        EXPECT_TRUE(Logged("gui close yesno -1"));
        EXPECT_EQ(c.state->GetDialog(), nullptr);
        // Emptied again so that the second close, with no dialog left, can be seen to write
        // nothing at all.
        journal.clear();
        c.close();
        EXPECT_TRUE(journal.empty()) << "no dialog of the state: nothing is closed";
        EXPECT_FALSE(other->IsClosing());
    }
}

TEST_F(CashDialogsTest, TheErrorBoxShowsTheServersMessageOrTheNetworkErrorText)
{
    struct Case
    {
        std::u16string message;
        const char* shown;
    };
    // An empty message falls back to a text id, which the fixture shows as the id itself; anything
    // else, even a single character, is shown word for word.
    const Case cases[] = {
        {u"", "message_network_error"},
        {u"x", "x"},
        {u"Account locked", "Account locked"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        probe.ShowError(c.message);
        ASSERT_NE(probe.GetDialog(), nullptr);
        EXPECT_EQ(probe.GetDialog()->GetName(), Fm3::String("networkbox"));
        EXPECT_EQ(Text("message"), c.shown);
    }
}

TEST_F(CashDialogsTest, ATextIdShowsEvenAfterAFixedTextForTheSameElement)
{
    // The order matters: the fixed text is set first, and both later calls put a text id on the
    // same message element. If the fixed text were kept, the server's words would still stand
    // there.
    probe.ShowError(u"Server says no");
    probe.ShowConnecting();
    EXPECT_EQ(Text("message"), "message_cash_connecting");
    probe.ShowRetryOffer();
    EXPECT_EQ(probe.GetDialog()->GetName(), Fm3::String("networkbox_retry"));
    EXPECT_EQ(Text("message"), "message_network_retry");
    // Both texts are set before the dialog exists, under the dialog's name and the element's id
    // joined by an underscore: "yesno_message" shows up in the element "message" of "yesno".
    probe.SetTextDirect(Fm3::String("yesno_message"), u"Play Rival?");
    probe.SetText(Fm3::String("yesno_yes"), Fm3::String("startup_yes"));
    probe.ShowDialog(Fm3::String("yesno"), true);
    EXPECT_EQ(Text("message"), "Play Rival?");
    EXPECT_EQ(Text("yes"), "startup_yes");
}

TEST(ExitUrlTest, OnlyAbsoluteWebAddressesWithoutControlsOrBlanksAreAccepted)
{
    struct Case
    {
        std::u16string url;
        bool accepted;
    };
    const Case cases[] = {
        {u"http://host.example/activate?id=7", true},
        {u"https://a.example:8443/x#top", true},
        {u"http://h", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"HTTP//host.example", false},
        {u"ftp://host.example/", false},
        {u"//host.example/x", false},
        {u"", false},
        {u"http://", false},
        {u"https:///etc/passwd", false},
        {u" http://host.example/", false},
        {u"http://host.example/a b", false},
        {u"http://host.example/\nx", false},
        {u"http://host.example/\tx", false},
        {u"http://host.example/\x7f", false},
        {u"http://host.example/\x85", false},
        {u"http://host.example/\u00a0", false},
        {u"http://host.example/\u2028", false},
        {u"http://host.example/x\u00e4y", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(SystemDoubles::Narrow(c.url));
        EXPECT_EQ(ExitUrl::IsAcceptable(c.url), c.accepted);
    }
}

TEST_F(CashDialogsTest, QuittingToAnAddressHandsOnlyAcceptedOnesToTheSystemAndEndsTheGameEither)
{
    // The counts below are taken relative to this, one more for each call to Quit.
    const int quits = system.quits;
    ExitUrl::Quit(u"https://pay.example/deposit", "test deposit");
    EXPECT_EQ(system.GetExitUrl(), u"https://pay.example/deposit");
    EXPECT_EQ(system.quits, quits + 1);

    // Clears the address accepted above. Otherwise the check after the refused one would read the
    // old address and could not tell whether anything was handed over.
    system.SetExitUrl(nullptr);
    // Has to exist before Quit is called to catch the line it logs.
    LineCapture log;
    ExitUrl::Quit(u"file:///etc/passwd", "test activate");
    EXPECT_EQ(system.GetExitUrl(), u"");
    EXPECT_EQ(system.quits, quits + 2) << "the game still ends";
    EXPECT_TRUE(
        log.Contains("ExitUrl: address not opened, only http and https addresses are: file:///etc/passwd"));
}
