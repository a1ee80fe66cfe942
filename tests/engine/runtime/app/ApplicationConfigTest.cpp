/*
 * Checks how ApplicationConfig turns the dialogreplacements section of an XML document into tables
 * that map an id to its replacement. The fixture parses a text, passes the edition in through a
 * ParameterList as context and clears the log. The tests then ask for the tables and compare them
 * as flat strings, so that order and duplicates count as well. Problems in an entry are logged by
 * the look-up that reads it, which is why some tests clear the log between two look-ups.
 */
#include "engine/runtime/app/ApplicationConfig.h"

#include "engine/foundation/XmlTestSupport.h"
#include "engine/runtime/app/ParameterList.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using XmlTestSupport::XmlTest;

namespace
{

// Groups for every edition, for "ABC" (and so for "abc2") and for "xyz";
// each replaces the dialog "main".
const char* const Replacements = R"(<appconfig>
  <dialogreplacements>
    <replacementgroup>
      <dialog id="main" to="main_all"/>
      <string id="title" to="title_all"/>
      <element id="shared" to="shared_all"/>
    </replacementgroup>
    <replacementgroup edition="ABC">
      <dialog id="main" to="main_abc"/>
      <dialog id="login" to="login_abc" extra="1"/>
      <string id="title" to="title_abc"/>
      <element id="logo" to="logo_abc" scale="2.5" halign="LEFT" valign="bottom" adgroup="7"/>
      <element id="badge" to="badge_abc" halign="middle"/>
      <element id="plain" to="plain_abc"/>
      <element id="neg" scale="-0.5" halign="right" valign="top" adgroup="-3"/>
      <element id="wide" to="wide_abc" width="3"/>
    </replacementgroup>
    <replacementgroup edition="">
      <dialog id="help" to="help_all"/>
    </replacementgroup>
    <replacementgroup edition="xyz">
      <dialog id="main" to="main_xyz"/>
    </replacementgroup>
  </dialogreplacements>
</appconfig>)";

// Writes the pairs as "id>to", separated by blanks and in table order. An empty table gives an
// empty string.
std::string Describe(const Array<ReplacementPair>& pairs)
{
    std::string text;
    for (int i = 0; i < pairs.GetQuantity(); ++i)
        text += std::string(i ? " " : "") + pairs[i].id.GetText() + ">" + pairs[i].to.GetText();
    return text;
}

// Adds the scale cut to four characters, the two alignments as adjoining digits and the ad group.
// "logo" has scale 2.5, halign LEFT (0), valign bottom (2) and ad group 7, so it reads
// "logo>logo_abc 2.50 02 7". Four characters also hold a negative scale: -0.500000 becomes "-0.5".
std::string Describe(const Array<GuiElementReplacement>& replacements)
{
    std::string text;
    for (int i = 0; i < replacements.GetQuantity(); ++i)
    {
        const GuiElementReplacement& r = replacements[i];
        text += std::string(i ? " " : "") + r.id.GetText() + ">" + r.to.GetText() + " " +
                std::to_string(r.scale).substr(0, 4) + " " + std::to_string(r.halign) +
                std::to_string(r.valign) + " " + std::to_string(r.adGroup);
    }
    return text;
}

} // namespace

class ApplicationConfigTest : public XmlTest
{
protected:
    // A configuration over text whose context names the edition (no context
    // for null).
    ApplicationConfig& Make(const char* text, const char* edition)
    {
        // The configuration takes over the parsed document. Assigning it destroys the one from the
        // call before, so a reference returned by Make is good only until the next Make.
        config = std::make_unique<ApplicationConfig>(Parse(text, "AppConfig.xml").release());
        if (edition)
        {
            // The list lives as long as the fixture, so a later call replaces the edition of the
            // earlier one. With a null edition an old value may still be in the list, but the new
            // configuration has no context through which to see it.
            parameters.Set(String("edition"), String(edition));
            EXPECT_TRUE(config->SetAppContext(&parameters));
        }
        // Drops whatever parsing and setting the context logged, so that Lines() holds only what
        // the look-ups report.
        ClearLog();
        return *config;
    }

    // Declared before config, which keeps a pointer to it, and therefore destroyed after it.
    ParameterList parameters;
    std::unique_ptr<ApplicationConfig> config;
};

// Runs one document through five contexts. "help>help_all" turns up in all of them because a group
// with an empty edition serves everyone, just like one without the attribute. "badge" and "wide"
// are in none, since entries with such problems are dropped from the element table.
TEST_F(ApplicationConfigTest, TablesHoldTheEntriesOfTheGroupsServingTheEdition)
{
    struct Case
    {
        const char* edition; // null: no context
        const char* dialogs;
        const char* strings;
        const char* elements;
    };
    const Case cases[] = {
        // The group for the edition beside the ones for all, in document
        // order: the group for all comes first, so its "main" wins.
        {"ABC", "main>main_all main>main_abc login>login_abc help>help_all",
         "title>title_all title>title_abc",
         "shared>shared_all 1.00 11 -1 logo>logo_abc 2.50 02 7 plain>plain_abc 1.00 11 -1 neg> -0.5 20 -3"},
        // A group serves every edition that begins with its name, in any case.
        {"abc2", "main>main_all main>main_abc login>login_abc help>help_all",
         "title>title_all title>title_abc",
         "shared>shared_all 1.00 11 -1 logo>logo_abc 2.50 02 7 plain>plain_abc 1.00 11 -1 neg> -0.5 20 -3"},
        {"xyz", "main>main_all help>help_all main>main_xyz", "title>title_all",
         "shared>shared_all 1.00 11 -1"},
        // Shorter than the group's name: not served.
        {"ab", "main>main_all help>help_all", "title>title_all", "shared>shared_all 1.00 11 -1"},
        {nullptr, "main>main_all help>help_all", "title>title_all", "shared>shared_all 1.00 11 -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edition ? c.edition : "no context");
        ApplicationConfig& replacements = Make(Replacements, c.edition);
        EXPECT_EQ(Describe(replacements.GetReplacementPairs(String("dialog"))), c.dialogs);
        EXPECT_EQ(Describe(replacements.GetReplacementPairs(String("string"))), c.strings);
        EXPECT_EQ(Describe(replacements.GetElementReplacements()), c.elements);
    }
}

TEST_F(ApplicationConfigTest, TheGroupFirstInTheDocumentComesFirst)
{
    // Whichever group is more particular: the table keeps the document's
    // order, and the first entry for an id is the one used.
    struct Case
    {
        const char* document;
        const char* dialogs;
    };
    // The same two groups in both orders. Both serve "abc", so nothing but their place in the
    // document can change the result.
    const Case cases[] = {
        {"<a><dialogreplacements><replacementgroup><dialog id='main' to='all'/></replacementgroup>"
         "<replacementgroup edition='abc'><dialog id='main' "
         "to='abc'/></replacementgroup></dialogreplacements></a>",
         "main>all main>abc"},
        {"<a><dialogreplacements><replacementgroup edition='abc'><dialog id='main' "
         "to='abc'/></replacementgroup>"
         "<replacementgroup><dialog id='main' to='all'/></replacementgroup></dialogreplacements></a>",
         "main>abc main>all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Make(c.document, "abc").GetReplacementPairs(String("dialog"))), c.dialogs);
}

// Reading one table reports only that table's entries: the dialog look-up logs the extra attribute
// of "login" and says nothing of the faulty elements, which the element look-up logs later.
TEST_F(ApplicationConfigTest, EntriesWithProblemsAreReported)
{
    ApplicationConfig& replacements = Make(Replacements, "abc");
    const std::string group = " in <appconfig><dialogreplacements><replacementgroup>";

    // The dialog with an extra attribute is reported and still used.
    EXPECT_EQ(Describe(replacements.GetReplacementPairs(String("dialog"))),
              "main>main_all main>main_abc login>login_abc help>help_all");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Error: unknown Attribute. \"extra\"" + group +
                                                "<dialog id=\"login\"> document \"AppConfig.xml\" line 10"});

    // The elements with an unknown alignment or an extra attribute are
    // reported and dropped.
    ClearLog();
    const Array<GuiElementReplacement> elements = replacements.GetElementReplacements();
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        EXPECT_NE(elements[i].id, String("badge"));
        EXPECT_NE(elements[i].id, String("wide"));
    }
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Error: Enum-Attribute has unknown value. \"halign\"" + group +
                                            "<element id=\"badge\"> document \"AppConfig.xml\" line 13",
                                        "Error: unknown Attribute. \"width\"" + group +
                                            "<element id=\"wide\"> document \"AppConfig.xml\" line 16"}));
}

TEST_F(ApplicationConfigTest, WithoutOneReplacementSectionEveryTableIsEmpty)
{
    // No section at all, and two of them. In the second text the first section holds a good entry,
    // and it is still not used.
    const char* const documents[] = {
        "<appconfig><systemconfig/></appconfig>",
        "<appconfig><dialogreplacements><replacementgroup><dialog id='a' to='b'/></replacementgroup>"
        "</dialogreplacements><dialogreplacements/></appconfig>",
    };
    for (const char* text : documents)
    {
        SCOPED_TRACE(text);
        ApplicationConfig& replacements = Make(text, "abc");
        EXPECT_EQ(replacements.GetReplacementPairs(String("dialog")).GetQuantity(), 0);
        EXPECT_EQ(replacements.GetReplacementPairs(String("string")).GetQuantity(), 0);
        EXPECT_EQ(replacements.GetElementReplacements().GetQuantity(), 0);
        // Each look-up says why.
        EXPECT_EQ(Lines().size(), 3u);
    }

    // Without a document there is no root, and look-ups have to answer empty tables all the same.
    ApplicationConfig empty(nullptr);
    EXPECT_EQ(empty.GetReplacementPairs(String("dialog")).GetQuantity(), 0);
    EXPECT_EQ(empty.GetElementReplacements().GetQuantity(), 0);
    EXPECT_EQ(empty.GetRoot(), nullptr);
}

TEST_F(ApplicationConfigTest, NullContextIsRefusedAndTheOldOneKept)
{
    ApplicationConfig& replacements = Make(Replacements, nullptr);
    EXPECT_FALSE(replacements.SetAppContext(nullptr));
    EXPECT_EQ(replacements.GetAppContext(), nullptr);

    // The edition is put into the list before the list becomes the context. The null passed
    // afterwards must not undo that.
    parameters.Set(String("edition"), String("xyz"));
    EXPECT_TRUE(replacements.SetAppContext(&parameters));
    EXPECT_FALSE(replacements.SetAppContext(nullptr));
    EXPECT_EQ(replacements.GetAppContext(), &parameters);
    // Shows that the kept context is still used by look-ups and not merely returned: "main_xyz"
    // appears only for the edition "xyz".
    EXPECT_EQ(Describe(replacements.GetReplacementPairs(String("dialog"))),
              "main>main_all help>help_all main>main_xyz");
}
