/*
 * Checks how a language code chooses the updater's table of texts and what is read where that
 * table has no usable entry. InitLanguage takes one table for the code, and UpdaterText and
 * UpdaterTextW return its texts until the next call. As that choice outlives a test, the fixture
 * undoes it.
 */
#include "tools/updater/window/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

// Every test leaves the built-in texts behind it.
class UpdaterTextsTest : public ::testing::Test
{
protected:
    void TearDown() override { InitLanguage("", {}); }
};

TEST_F(UpdaterTextsTest, TheLanguageOptionChoosesItsTableAndEveryOtherCodeTheNeutralOne)
{
    struct Case
    {
        const char* code;
        const char* checking;
        const char* skip;
        const char* noData;
    };
    // Capitals in a code make no difference. The Italian row shares two texts with English, so "No
    // data were received." is what tells the two tables apart.
    const Case cases[] = {
        {"FR", "Comparaison de versions", "Interrompre", "Aucune donnée n'a été reçue."},
        {"de", "Überprüfe Version", "Überspringen", "Es wurden keine gültigen Daten empfangen."},
        {"", "Überprüfe Version", "Überspringen", "Es wurden keine gültigen Daten empfangen."},
        {"xx", "Checking Version", "Skip", "No data received."},
        {"en", "Checking Version", "Skip", "No data received."},
        {"It", "Checking Version", "Skip", "No data were received."},
        {"rm", "Cumparegliar versiun", "Interrumper", "Naginas datas."},
    };
    for (const Case& c : cases)
    {
        // Nothing is reset between the rows, so each call must replace the texts of the row
        // before.
        EXPECT_TRUE(InitLanguage(c.code, BuiltInStringTables()));
        EXPECT_EQ(UpdaterText(TextCheckingVersion), c.checking) << c.code;
        EXPECT_EQ(UpdaterText(TextSkip), c.skip) << c.code;
        EXPECT_EQ(UpdaterText(TextNoData), c.noData) << c.code;
    }
    // The wide form of a text with characters beyond ASCII.
    InitLanguage("de", BuiltInStringTables());
    EXPECT_EQ(UpdaterTextW(TextRemain), u"Restzeit");
    EXPECT_EQ(UpdaterTextW(TextCheckingVersion), u"\u00dcberpr\u00fcfe Version");
}

TEST_F(UpdaterTextsTest, LanguageIdsOfTheCodes)
{
    EXPECT_EQ(UpdaterLanguageId("de"), 7);
    EXPECT_EQ(UpdaterLanguageId(""), 7);
    EXPECT_EQ(UpdaterLanguageId("EN"), 9);
    EXPECT_EQ(UpdaterLanguageId("fr"), 12);
    EXPECT_EQ(UpdaterLanguageId("es"), 10);
    EXPECT_EQ(UpdaterLanguageId("it"), 16);
    EXPECT_EQ(UpdaterLanguageId("No"), 20);
    EXPECT_EQ(UpdaterLanguageId("rm"), 512);
    // A code must match as a whole: "deu" begins like "de" but gets 0, as the unknown "xx" does.
    EXPECT_EQ(UpdaterLanguageId("deu"), 0);
    EXPECT_EQ(UpdaterLanguageId("xx"), 0);
}

TEST_F(UpdaterTextsTest, ATextTooLongForItsSlotOrMissingLeavesTheBuiltInText)
{
    const std::string hundred(100, 'x');
    // 99 characters, though more bytes in UTF-8.
    std::string ninetyNine = "\u00fc";
    // One "ü" and 98 "y" are 99 characters but 100 bytes, so a limit counted in bytes would turn
    // this text away.
    ninetyNine += std::string(98, 'y');
    UpdaterStringTable german;
    // The id of "de". The table is found by it and not by its position, as it comes second in the
    // list below.
    german.languageId = 7;
    german.texts[TextCheckingVersion] = hundred.c_str();
    german.texts[TextNewUpdater] = ninetyNine.c_str();
    german.texts[TextSkip] = "Weiter";
    UpdaterStringTable neutral;
    neutral.texts[TextPlay] = "Play";

    InitLanguage("de", {neutral, german});
    EXPECT_EQ(UpdaterText(TextCheckingVersion), "checking version...");
    EXPECT_EQ(UpdaterText(TextNewUpdater), ninetyNine);
    EXPECT_EQ(UpdaterText(TextSkip), "Weiter");
    // The language's table alone counts: what it lacks stays built in.
    EXPECT_EQ(UpdaterText(TextPlay), "play");
    EXPECT_EQ(UpdaterText(TextRemain), "remain");

    // A code without a table takes the neutral one.
    InitLanguage("xx", {neutral, german});
    EXPECT_EQ(UpdaterText(TextPlay), "Play");
    // The "Weiter" of the call before is gone, and the neutral table has no text here.
    EXPECT_EQ(UpdaterText(TextSkip), "skip");
    // A second start begins from the built-in texts again.
    InitLanguage("xx", {});
    EXPECT_EQ(UpdaterText(TextPlay), "play");
    // The count is not the index of a text; asking for it gives an empty one.
    EXPECT_EQ(UpdaterText(UpdaterTextCount), "");
}

} // namespace
