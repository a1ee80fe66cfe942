// The localised text table over a small "strings.xml": the five look-up
// steps, the text content with its inline markup, and the ids by prefix.

#include "engine/foundation/LineCapture.h"
#include "engine/gui/text/TextTable.h"
#include "engine/gui/text/XmlContent.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// The game section comes first and matches the edition and the language:
// only its "game" attribute keeps it out.
const char* const Strings = R"(<strings>
  <section game="cup" edition="demo" language="en">
    <t id="a">cup</t><t id="cup_only">cup only</t>
  </section>
  <section>
    <t id="a">neutral</t><t id="b">neutral b</t><t id="c">neutral c</t>
    <t id="d">neutral d</t><t id="d">later d</t>
  </section>
  <section language="en"><t id="a">english</t><t id="b">english b</t><t id="c">english c</t></section>
  <section edition="demo"><t id="a">demo</t><t id="b">demo b</t></section>
  <section edition="demo" language="en"><t id="a">demo english</t></section>
  <section edition="demo" language="de"><t id="a">demo german</t><t id="e">german e</t></section>
</strings>)";

// The document is a member so that it stays alive while a test uses the tables built over its root
// element.
class TextTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document.Parse(Strings);
        ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    }

    TiXmlDocument document;
};

// The edition outweighs the language: "b" stands in both the "demo" and the "en" section, and
// "demo b" is expected. Selectors that match no section, such as "full" with "fr", end at the
// neutral one.
TEST_F(TextTableTest, FallsBackFromEditionAndLanguageToTheNeutralSectionNeverUsingAGameSection)
{
    struct Case
    {
        const char* edition;
        const char* language;
        const char* id;
        bool found;
        std::u16string text;
    };
    const Case cases[] = {
        {"demo", "en", "a", true, u"demo english"}, // (edition, language)
        {"demo", "en", "b", true, u"demo b"},       // (edition)
        {"demo", "en", "c", true, u"english c"},    // (language)
        {"demo", "en", "d", true, u"neutral d"},    // neutral; the first text of the id wins
        {"demo", "en", "e", false, u"e"},           // another language's text is not seen
        {"demo", "en", "cup_only", false, u"cup_only"},
        {"full", "fr", "a", true, u"neutral"},
        {"", "", "a", true, u"neutral"},
        {"demo", "de", "e", true, u"german e"},
        {"demo", "fr", "a", true, u"demo"},
        {"full", "en", "b", true, u"english b"},
    };
    for (const Case& c : cases)
    {
        // A new table for each case, so that no selector carries over from the case before.
        TextTable table(document.RootElement());
        table.SetEdition(String(c.edition));
        table.SetLanguage(String(c.language));
        // The old text shows that a miss overwrites it with the id.
        std::u16string text = u"old";
        EXPECT_EQ(table.GetText(text, String(c.id)), c.found) << c.edition << "/" << c.language << " " << c.id;
        EXPECT_EQ(text, c.text) << c.edition << "/" << c.language << " " << c.id;
    }
}

TEST_F(TextTableTest, FindTextLooksAtTheSectionsOfExactlyTheGivenSelectors)
{
    TextTable table(document.RootElement());
    std::u16string text = u"old";
    // "b" stands in the "demo" section and in the "en" section but not in the one with both, and
    // FindText does not fall back. On a miss it leaves the text alone, where GetText writes the
    // id.
    EXPECT_FALSE(table.FindText(text, String("b"), String(), String("demo"), String("en")));
    EXPECT_EQ(text, u"old");
    // The same edition and language reach the cup section once the game is named.
    EXPECT_TRUE(table.FindText(text, String("cup_only"), String("cup"), String("demo"), String("en")));
    EXPECT_EQ(text, u"cup only");
    // Without a document nothing is found.
    TextTable empty(nullptr);
    EXPECT_FALSE(empty.GetText(text, String("a")));
    EXPECT_EQ(text, u"a");
}

// Tags are written without their attributes, an element with no content as one closed tag, and
// each piece is set off by one blank. A comment leaves nothing of itself but still parts the text
// around it, so "a" and "b" do not join.
TEST(TextTableContent, InlineMarkupIsKeptBetweenBlanks)
{
    struct Case
    {
        const char* element;
        std::u16string text;
    };
    // The literal with the bytes of "ß" is split before the "e" because a hexadecimal escape takes
    // in every hexadecimal digit that follows, and "e" is one.
    const Case cases[] = {
        {"<t id=\"x\">first line<br/>second line</t>", u"first line <br/> second line"},
        {"<t id=\"x\"/>", u""},
        {"<t id=\"x\"></t>", u""},
        {"<t id=\"x\"><br/></t>", u"<br/>"},
        {"<t id=\"x\">a<b class=\"k\">bold</b>c</t>", u"a <b> bold </b> c"},
        {"<t id=\"x\">a<!-- note -->b</t>", u"a b"},
        {"<t id=\"x\">Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC</t>", u"Gr\u00F6\u00DFe \u20AC"},
    };
    for (const Case& c : cases)
    {
        TiXmlDocument document;
        document.Parse(c.element);
        ASSERT_FALSE(document.Error()) << c.element;
        std::u16string text;
        EXPECT_TRUE(AppendXmlContent(document.RootElement(), text));
        EXPECT_EQ(text, c.text) << c.element;
        // Appended after what out holds, with a blank between.
        std::u16string after = u"head";
        AppendXmlContent(document.RootElement(), after);
        // Empty content adds no blank either, so "head" stays without a trailing one.
        EXPECT_EQ(after, c.text.empty() ? u"head" : u"head " + c.text) << c.element;
    }
    std::u16string text = u"kept";
    // A null element counts as empty content: the call succeeds and the text is kept.
    EXPECT_TRUE(AppendXmlContent(nullptr, text));
    EXPECT_EQ(text, u"kept");
}

// An empty text must not be taken for a miss, which would return false and put the id "empty" into
// the text.
TEST(TextTableContent, AnEmptyTextIsFoundAsTheEmptyText)
{
    TiXmlDocument document;
    // The root and the section have other tag names here than in Strings, and the text is still
    // found.
    document.Parse("<s><x><t id=\"empty\"/></x></s>");
    TextTable table(document.RootElement());
    std::u16string text = u"old";
    EXPECT_TRUE(table.GetText(text, String("empty")));
    EXPECT_EQ(text, u"");
}

TEST(TextTableContent, BytesThatAreNotUtf8AreReportedAndTheRestOfTheTextIsUsed)
{
    TiXmlDocument document;
    // The byte C3 opens a sequence of two bytes, and "(" cannot be its second. That whole piece is
    // dropped, the bracket included, while the pieces and tags around it stay.
    document.Parse("<s><x><t id=\"bad\">good<br/>\xC3(<br/>rest</t></x></s>");
    ASSERT_FALSE(document.Error());
    TextTable table(document.RootElement());
    // Has to exist before the look-up, which is when the report is logged.
    LineCapture log;
    std::u16string text;
    EXPECT_TRUE(table.GetText(text, String("bad")));
    EXPECT_EQ(text, u"good <br/> <br/> rest");
    bool reported = false;
    for (const std::string& line : log.Lines())
        reported = reported || line.find("Text is not UTF8") != std::string::npos;
    EXPECT_TRUE(reported);
}

// The section with both selectors comes first, then the "en" one, then the neutral one.
// "country_de" stands in all three and is listed once, "count" is too short for the prefix, and
// "country_xx" belongs to a game section and is left out.
TEST(TextTableIds, ByPrefixComeOnceMostSpecificFirst)
{
    TiXmlDocument countries;
    countries.Parse(R"(<strings>
      <s><t id="country_at"/><t id="country_de"/><t id="count"/><t id="other"/></s>
      <s language="en"><t id="country_de"/><t id="country_uk"/></s>
      <s game="cup"><t id="country_xx"/></s>
      <s edition="demo" language="en"><t id="country_ch"/><t id="country_de"/></s>
    </strings>)");
    TextTable table(countries.RootElement());
    table.SetEdition(String("demo"));
    table.SetLanguage(String("en"));
    Array<String> ids;
    // Already in the array, so it keeps the first place and is not added again when the "en"
    // section offers it.
    ids.Append(String("country_uk"));
    EXPECT_TRUE(table.GetTextIds(ids, String("country")));
    std::vector<std::string> got;
    for (int i = 0; i < ids.GetQuantity(); ++i)
        got.emplace_back(ids[i].GetText());
    EXPECT_EQ(got, (std::vector<std::string>{"country_uk", "country_ch", "country_de", "country_at"}));

    Array<String> all;
    table.GetTextIds(all, String());
    // The empty prefix matches every id outside the game section: the four countries, "count" and
    // "other".
    EXPECT_EQ(all.GetQuantity(), 6);
}

} // namespace
