/*
 * Checks two kinds of text the game puts together while running: the message in the network error
 * box, and texts whose bracketed tokens are replaced. The tests put their state into a GameStart,
 * call the game directly and compare the narrowed result. How far the game has been started
 * matters: option tokens already work after StartUp, the game's own only once PostStartup has run.
 */
#include "game/app/GameHarness.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Fm3;
using namespace GameHarness;

TEST(GameTexts, TheNetworkErrorBoxShowsTheServersMessageOrTheCodesName)
{
    struct Case
    {
        int code;
        std::u16string message;
        // False only where a code without a name comes without a message: 17 alone gives false and
        // "Error 17", 17 with "try later" gives true.
        bool result;
        const char* shown;
        bool clearsVersionHash;
    };
    const Case cases[] = {
        {5, u"", true, "ERROR_WRONGPASSWORD", false},
        {0, u"", true, "ERROR_OK", false},
        {16, u"", true, "ERROR_WRONGPACKETHASH", false},
        {17, u"", false, "Error 17", false},
        {-1, u"", false, "Error -1", false},
        {17, u"try later", true, "try later", false},
        {3, u"", true, "ERROR_INVALIDVERSION", true},
        {3, u"old version", true, "old version", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // A new game for each row: code 3 empties the stored hash, so a shared game would let the
        // second code 3 row pass without clearing anything.
        GameStart start;
        start.watchdog.versionHash = "1.2.3";
        ASSERT_TRUE(start.Start()) << start.Log();
        // Starts with another name, so "networkbox" can only have come from the call.
        String dialog("other");
        EXPECT_EQ(start.game->ShowNetworkError(c.code, dialog, c.message), c.result);
        EXPECT_STREQ(dialog.GetText(), "networkbox");
        EXPECT_EQ(Narrow(start.parts->gui->overrides[std::string("networkbox_message")]), c.shown);
        EXPECT_STREQ(start.game->GetStoredVersionHash().GetText(), c.clearsVersionHash ? "" : "1.2.3");
    }
}

TEST(GameTexts, TheGameReplacesItsTokens)
{
    GameStart start;
    // The temporary stream closes at the end of this statement, so the profile is complete on disk
    // before Start. The nine keys have different numbers, which makes a mixed-up token visible.
    std::ofstream("ProfileConfig.xml")
        << "<profiles active=\"Ann\"><profile id=\"Ann\"><player nickname=\"Annie\"/>"
           "<keyboard left=\"1\" right=\"2\" accel=\"3\" break=\"4\" jump=\"5\" carve=\"6\" camera=\"7\" "
           "next=\"8\""
           " prev=\"9\"/></profile></profiles>";
    start.parts->guiTexts = {{"windowtitle", u"Frost"}};
    ASSERT_TRUE(start.Start()) << start.Log();
    LayoutGui* gui = start.parts->gui;
    gui->elementTexts = {
        {"track_start", u"top"}, {"dialog_winner", u"Bo"}, {"startmenu_cash_race", u"Race!"}};
    start.game->GetParameters()->Set(String("branding"), String("acme"));
    // The code of a sent run, as the race modes hand it over.
    static_cast<RaceHost&>(*start.game).SetCodeText(u"X7Q");

    struct Case
    {
        const char16_t* text;
        const char* replaced;
    };
    // [up] shares the accel key and [down] the break key. [track_goal] and [cash_challenge] have
    // no element text here and become empty, while [unknown] stays as written.
    const Case cases[] = {
        {u"[up] and [accel]", "#3 and #3"},
        {u"[left][right][down][break][jump][camera][carve][nexttrack][prevtrack]", "#1#2#4#4#5#7#6#8#9"},
        {u"hi [nickname]", "hi Annie"},
        {u"[track_start]/[track_goal]/[track_winner]", "top//Bo"},
        {u"[windowtitle] [cash_race] [cash_challenge]", "Frost Race! "},
        {u"code [velkcode] [velkcode]", "code X7Q X7Q"},
        // The option tokens come first, the game's after them.
        {u"[branding] [up]", "acme #3"},
        {u"no tokens", "no tokens"},
        {u"[unknown]", "[unknown]"},
    };
    for (const Case& c : cases)
    {
        std::u16string text = c.text;
        start.game->ReplaceTokensWide(text);
        EXPECT_EQ(Narrow(text), c.replaced) << Narrow(c.text);
    }
}

TEST(GameTexts, ATextWithoutABracketOrBeforeTheStartGetsOnlyTheOptionTokens)
{
    GameStart start;
    ASSERT_TRUE(start.StartUp()) << start.Log();
    // Set before PostStartup and kept through it: the [weird] case below still gets this code.
    start.game->SetCodeText(u"X7Q");
    // Not started yet: the option tokens only.
    std::u16string text = u"[edition] [velkcode]";
    start.game->ReplaceTokensWide(text);
    EXPECT_EQ(Narrow(text), "demo [velkcode]");
    ASSERT_TRUE(start.game->PostStartup(*start.commandLine));
    // A token that an option brings in is replaced too.
    start.game->GetParameters()->Set(String("weird"), String("[velkcode]"));
    // The option pass turns [weird] into [velkcode], then the game's pass turns that into X7Q. In
    // the reverse order [velkcode] would be left over.
    text = u"[weird]";
    start.game->ReplaceTokensWide(text);
    EXPECT_EQ(Narrow(text), "X7Q");
    text = u"plain velkcode";
    start.game->ReplaceTokensWide(text);
    EXPECT_EQ(Narrow(text), "plain velkcode");
}
