/*
 * Exercises the XmlTools helpers on small parsed documents: finding elements by path, reading and
 * writing attributes, creating missing steps, filtering, collecting ids and removing elements. A
 * path is a series of steps, each a name with an optional id, given either as text such as
 * "a(2),b" or as a flat list of names and ids. Most tests compare the result and the captured log
 * lines, so ClearLog has to run between independent checks. Tests that change a tree look at it
 * again afterwards, and some print it and parse it anew to show that the saved text holds the same
 * values.
 */
#include "engine/foundation/xml/XmlTools.h"

#include "engine/foundation/XmlTestSupport.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using XmlTestSupport::XmlTest;

namespace
{

// Each group serves one kind of lookup: the elements a differ by id, and the third holds two b,
// which makes a step ambiguous. The three c have no ids and can be told apart only by n, and plain
// is a single element without an id.
const char* const kTree = "<root>\n"
                          "  <a id=\"1\"><b n=\"one\"/></a>\n"
                          "  <a id=\"2\"><b n=\"two\"/></a>\n"
                          "  <a id=\"3\"><b/><b/></a>\n"
                          "  <c n=\"1\"/><c n=\"2\"/><c n=\"3\"/>\n"
                          "  <plain><d/></plain>\n"
                          "</root>\n";

// Builds the flat form of a path, name and id in turn, with "" where a step has no id. It does not
// check the length, so the tests can also build malformed lists.
Array<String> Path(std::initializer_list<const char*> entries)
{
    Array<String> path;
    for (const char* entry : entries)
        path.Append(String(entry));
    return path;
}

// A null element and a missing attribute both give "<absent>", so results can be compared without
// a null check first. An attribute that exists but is empty gives "" instead.
std::string Attr(const TiXmlElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "<absent>";
}

// Counts direct children only, which is what shows whether a step was created twice.
int CountChildren(const TiXmlNode* node, const char* name)
{
    int count = 0;
    for (const TiXmlElement* e = node->FirstChildElement(name); e; e = e->NextSiblingElement(name))
        ++count;
    return count;
}

} // namespace

// Adds nothing to XmlTest; TEST_F takes the suite name from this class.
class XmlToolsTest : public XmlTest
{
};

TEST_F(XmlToolsTest, PathTextLookups)
{
    auto document = Parse(kTree);
    TiXmlElement* root = document->RootElement();
    struct Case
    {
        const char* path;
        const char* expectedN; // the "n" attribute of the result; null for no result
        const char* logged;    // the one line expected, or null for none
    };
    // Each step has to match exactly one element. "a(2),b" goes to the a with id 2 and then to its
    // only b, giving "two"; "a(3),b" fails because there are two b, and the first is not taken.
    // "plain(1),d" finds plain but no id on it, which is logged as a missing id and not as a
    // missing node. In "a)2(,b" the brackets are paired but reversed, and the message is the same
    // as for a missing bracket.
    const Case cases[] = {
        {"a(2),b", "two", nullptr},
        {"a(1),b", "one", nullptr},
        {"a(3),b", nullptr, "XmlTools::GetElement: Node path 'a(3),b', node 'b', more than one node found"},
        {"c", nullptr, "XmlTools::GetElement: Node path 'c', node 'c', more than one node found"},
        {"a(9),b", nullptr, "XmlTools::GetElement: Node path 'a(9),b', node 'a', no node found"},
        {"plain,x", nullptr, "XmlTools::GetElement: Node path 'plain,x', node 'x', no node found"},
        {"plain(1),d", nullptr, "XmlTools::GetElement: Node path 'plain(1),d', node 'plain', missing id '1'"},
        {"a((2),b", nullptr, "XmlTools::GetElement: path a((2),b invalid, found multiple '('"},
        {"a(2)),b", nullptr, "XmlTools::GetElement: path a(2)),b invalid, found multiple ')'"},
        {"a(2,b", nullptr, "XmlTools::GetElement: '(' without ')' or vice versa"},
        {"a,b)", nullptr, "XmlTools::GetElement: '(' without ')' or vice versa"},
        {"a)2(,b", nullptr, "XmlTools::GetElement: '(' without ')' or vice versa"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ClearLog();
        TiXmlElement* found = XmlTools::GetElement(root, String(c.path));
        if (c.expectedN)
            EXPECT_EQ(Attr(found, "n"), c.expectedN);
        else
            EXPECT_EQ(found, nullptr);
        if (c.logged)
            EXPECT_EQ(Lines(), std::vector<std::string>{c.logged});
        else
            EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(XmlToolsTest, ArrayLookupFlags)
{
    auto document = Parse(kTree);
    TiXmlElement* root = document->RootElement();

    // Optional and not unique: the last of three wins, nothing is logged.
    EXPECT_EQ(Attr(XmlTools::GetElement(root, "c", "", true, false), "n"), "3");
    // Optional only silences the missing node, not an ambiguous one ...
    EXPECT_EQ(XmlTools::GetElement(root, "zz", "", true, true), nullptr);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(XmlTools::GetElement(root, "c", "", true, true), nullptr);
    EXPECT_EQ(Lines().size(), 1u);
    // ... nor children without ids under a step that has one.
    ClearLog();
    EXPECT_EQ(XmlTools::GetElement(root, "c", "2", true, false), nullptr);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"XmlTools::GetElement: Node path 'c(2)', node 'c', missing id '2'"});

    ClearLog();
    // Three entries leave the last name without its id, so the list is refused. The optional flag
    // does not silence this message.
    EXPECT_EQ(XmlTools::GetElement(root, Path({"a", "2", "b"}), true, true), nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "XmlTools::GetElement: Path has not format (name0,id0,name1,id2,...)"});
    // An empty path stands for the starting node itself. The document is a node but not an
    // element, so the same call on it gives null.
    EXPECT_EQ(XmlTools::GetElement(root, Path({}), false, true), root);
    EXPECT_EQ(XmlTools::GetElement(document.get(), Path({}), false, true), nullptr);

    // The fixed-arity forms.
    EXPECT_EQ(Attr(XmlTools::GetElement(root, "a", "2", "b", ""), "n"), "two");
    // Starting from the document, the root element is the first step of the path. The id of the
    // last step may be left out, which works like passing "".
    EXPECT_EQ(Attr(XmlTools::GetElement(document.get(), "root", "", "a", "1", "b"), "n"), "one");
    EXPECT_EQ(XmlTools::GetElement(document.get(), "root", "", "plain", "", "d", ""),
              root->FirstChildElement("plain")->FirstChildElement("d"));

    // A step with an empty id is printed without brackets. A list of odd length has no text form
    // and yields "invalid path".
    EXPECT_STREQ(XmlTools::PathToString(Path({"a", "2", "b", ""})).GetText(), "a(2),b");
    EXPECT_STREQ(XmlTools::PathToString(Path({"a"})).GetText(), "invalid path");
}

TEST_F(XmlToolsTest, ReportErrorNamesTheElementsPlace)
{
    auto document =
        Parse("<config>\n <video id=\"main\">\n  <mode/>\n </video>\n</config>", "SystemConfig.xml");
    TiXmlElement* mode = XmlTools::GetElement(document->RootElement(), String("video(main),mode"));
    ASSERT_NE(mode, nullptr);

    XmlTools::ReportError("bad value", "width", mode);
    // Each part of the message depends on what is given: a null name drops the quoted word, and a
    // null element drops the whole place. An element that belongs to no document gets no document
    // name, and its line is 0 because it was never parsed.
    XmlTools::ReportError("no attribute", nullptr, mode);
    XmlTools::ReportError("nowhere", nullptr, nullptr);
    TiXmlElement loose("loose");
    XmlTools::ReportError("loose", nullptr, &loose);

    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "Error: bad value \"width\" in <config><video id=\"main\"><mode> document "
                  "\"SystemConfig.xml\" line 3",
                  "Error: no attribute in <config><video id=\"main\"><mode> document \"SystemConfig.xml\" "
                  "line 3",
                  "Error: nowhere",
                  "Error: loose in <loose> line 0",
              }));
}

TEST_F(XmlToolsTest, GettersWriteTheirDefaults)
{
    auto document = Parse("<s i=\"12abc\" f=\"2.5\" t=\"text\" w=\"\xC3\xA9t\xC3\xA9\"/>");
    TiXmlElement* s = document->RootElement();

    // Reading stops at the first character that is no digit, so "12abc" gives 12 and not the
    // default.
    EXPECT_EQ(XmlTools::GetInt(s, "i", 7), 12);
    // For a missing attribute the getter returns the default and also writes it into the element,
    // so a read can change the document.
    EXPECT_EQ(XmlTools::GetInt(s, "i2", -7), -7);
    EXPECT_EQ(Attr(s, "i2"), "-7");

    EXPECT_EQ(XmlTools::GetFloat(s, "f", 1.0), 2.5);
    EXPECT_EQ(XmlTools::GetFloat(s, "f2", 0.12345), 0.12345); // returned as given ...
    EXPECT_EQ(Attr(s, "f2"), "0.123");                        // ... written with three decimals
    EXPECT_TRUE(XmlTools::SetFloat(s, "f3", -1.0005));
    // The double nearest to 1.0005 is slightly smaller than it, so three decimals give 1.000 and
    // not 1.001.
    EXPECT_EQ(Attr(s, "f3"), "-1.000");
    EXPECT_TRUE(XmlTools::SetFloat(s, "f4", 1234567.0));
    // Large values are written out in full, without an exponent.
    EXPECT_EQ(Attr(s, "f4"), "1234567.000");

    EXPECT_STREQ(XmlTools::GetString(s, "t", "x").GetText(), "text");
    EXPECT_STREQ(XmlTools::GetString(s, "t2", "def").GetText(), "def");
    EXPECT_EQ(Attr(s, "t2"), "def");
    // A non-ASCII default is returned but not written.
    EXPECT_STREQ(XmlTools::GetString(s, "t3", "\xE4").GetText(), "\xE4");
    EXPECT_EQ(Attr(s, "t3"), "<absent>");

    EXPECT_EQ(XmlTools::GetWideString(s, "w", u"x"), u"\u00e9t\u00e9");
    // The default is stored as UTF-8, so U+20AC turns into the three bytes checked next.
    EXPECT_EQ(XmlTools::GetWideString(s, "w2", u"\u20ac"), u"\u20ac");
    EXPECT_EQ(Attr(s, "w2"), "\xE2\x82\xAC");
    // Missing attributes are ordinary for the getters: falling back to a default logs nothing.
    EXPECT_TRUE(Lines().empty());
}

TEST_F(XmlToolsTest, SettersRefuseTextTheyCannotStore)
{
    auto document = Parse("<s a=\"old\" w=\"old\"/>");
    TiXmlElement* s = document->RootElement();

    // SetString takes ASCII only. The first text is not valid UTF-8 and the second is, yet both
    // are refused. A refusal keeps the old value and does not create a missing attribute.
    EXPECT_FALSE(XmlTools::SetString(s, "a", "gr\xFC\xDF"));
    EXPECT_EQ(Attr(s, "a"), "old");
    EXPECT_FALSE(XmlTools::SetString(s, "b", "\xC3\xA9"));
    EXPECT_EQ(Attr(s, "b"), "<absent>");
    EXPECT_TRUE(XmlTools::SetString(s, "a", "new"));
    EXPECT_EQ(Attr(s, "a"), "new");

    // A lone surrogate cannot go to UTF-8: the value is emptied and the
    // caller learns that it was not stored.
    EXPECT_FALSE(XmlTools::SetWideString(s, "w", std::u16string(u"x") + char16_t(0xD800)));
    EXPECT_EQ(Attr(s, "w"), "");
    // The failed call above emptied the value, unlike SetString, which keeps the old one. The
    // attribute remains usable and takes the next valid text.
    EXPECT_TRUE(XmlTools::SetWideString(s, "w", u"\u00e4"));
    EXPECT_EQ(Attr(s, "w"), "\xC3\xA4");

    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_TRUE(XmlTools::SetInt(s, "n", -2147483647 - 1));
    EXPECT_EQ(Attr(s, "n"), "-2147483648");

    // A null element is tolerated: the setter reports false and the getter returns its default.
    EXPECT_FALSE(XmlTools::SetInt(nullptr, "n", 1));
    EXPECT_EQ(XmlTools::GetInt(nullptr, "n", 5), 5);
}

TEST_F(XmlToolsTest, AtPathFormsCreateMissingStepsOneByOne)
{
    auto document = Parse("<config><a id=\"2\"/><a id=\"3\"/></config>", "SystemConfig.xml");
    TiXmlElement* config = document->RootElement();

    // Neither step exists, so video is created with id "main" and screen below it. Only the first
    // missing step is logged, and creating screen adds no second line.
    EXPECT_TRUE(XmlTools::SetIntAtPath(config, "video(main),screen", "width", 800));
    EXPECT_EQ(Lines(),
              std::vector<std::string>{
                  "XmlTools::GetElement: Node path 'video(main),screen', node 'video', no node found"});
    // The a with id 2 already exists, so only inner is added to it. The counts further down show
    // that no third a appeared and that the a with id 3 was left alone.
    EXPECT_TRUE(XmlTools::SetFloatAtPath(config, "a(2),inner", "scale", 0.5));
    // Reading through a missing path creates it as well: sound is made and receives the default
    // for device.
    EXPECT_EQ(XmlTools::GetStringAtPath(config, "sound", "device", "none"), String("none"));

    // The saved text must parse again, with the values where they belong.
    const std::string saved = Print(*document);
    TiXmlDocument reread("SystemConfig.xml");
    reread.Parse(saved.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(reread.Error()) << saved;
    TiXmlElement* root = reread.RootElement();
    // Drops the lines logged while steps were being created. The empty log below then shows that
    // the reads on the parsed copy found their paths without creating anything.
    ClearLog();
    EXPECT_EQ(XmlTools::GetIntAtPath(root, "video(main),screen", "width", 0), 800);
    EXPECT_EQ(XmlTools::GetFloatAtPath(root, "a(2),inner", "scale", 0.0), 0.5);
    EXPECT_EQ(Attr(XmlTools::GetElement(root, String("sound")), "device"), "none");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(CountChildren(root, "video"), 1);
    EXPECT_EQ(CountChildren(root, "a"), 2);
    EXPECT_EQ(CountChildren(XmlTools::GetElement(root, "a", "2", true, true), "inner"), 1);
    EXPECT_EQ(CountChildren(XmlTools::GetElement(root, "a", "3", true, true), "inner"), 0);
    EXPECT_EQ(Attr(root->FirstChildElement("video"), "id"), "main");

    // A malformed path creates nothing.
    const std::string before = Print(*document);
    // The path is refused as a whole before any step is made, and the getter hands back its
    // default of 4. Comparing the printed text shows that neither call left a partial step behind.
    EXPECT_FALSE(XmlTools::SetIntAtPath(config, "x(1", "v", 1));
    EXPECT_EQ(XmlTools::GetIntAtPath(config, "x((1)", "v", 4), 4);
    EXPECT_EQ(Print(*document), before);
}

TEST_F(XmlToolsTest, AtPathFormsWithAnEmptyPathUseTheNode)
{
    auto document = Parse("<s/>");
    TiXmlElement* s = document->RootElement();
    EXPECT_TRUE(XmlTools::SetIntAtPath(s, "", "i", 3));
    EXPECT_EQ(XmlTools::GetIntAtPath(s, "", "i", 0), 3);
    EXPECT_TRUE(XmlTools::SetFloatAtPath(s, "", "f", 1.25));
    EXPECT_EQ(XmlTools::GetFloatAtPath(s, "", "f", 0.0), 1.25);
    EXPECT_TRUE(XmlTools::SetStringAtPath(s, "", "t", "x"));
    EXPECT_EQ(XmlTools::GetStringAtPath(s, "", "t", ""), String("x"));
    EXPECT_TRUE(XmlTools::SetWideStringAtPath(s, "", "w", u"\u00fc"));
    EXPECT_EQ(XmlTools::GetWideStringAtPath(s, "", "w", u""), u"\u00fc");
    // With an empty path the attributes go onto s itself, so no child element may have appeared.
    EXPECT_EQ(s->FirstChildElement(), nullptr);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(XmlToolsTest, GetOrCreateElement)
{
    auto document = Parse("<profile><players><player id=\"1\"/><player id=\"1\"/></players></profile>");
    TiXmlElement* profile = document->RootElement();
    TiXmlElement* players = profile->FirstChildElement("players");

    // Existing: the last match wins.
    EXPECT_EQ(XmlTools::GetOrCreateElement(profile, "players", "player", "1"),
              players->LastChild("player")->ToElement());
    EXPECT_TRUE(Lines().empty());

    // The step players exists, so only the player is created, already carrying its id. The
    // repeated call below must return the same element, which shows that the new one can be found
    // again.
    TiXmlElement* created = XmlTools::GetOrCreateElement(profile, "players", "player", "7");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Parent(), players);
    EXPECT_EQ(Attr(created, "id"), "7");
    EXPECT_EQ(XmlTools::GetOrCreateElement(profile, "players", "player", "7"), created);

    // The start is the document, so the path names the root first. The step options(video) is
    // missing and is created on the way to flag; the lookup from profile confirms both ids.
    TiXmlElement* deep = XmlTools::GetOrCreateElement(document.get(), "profile,options(video)", "flag", "f");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(XmlTools::GetElement(profile, "options", "video", "flag", "f"), deep);
    // The empty path means profile itself, and the empty id accepts the existing players instead
    // of creating another.
    EXPECT_EQ(XmlTools::GetOrCreateElement(profile, "", "players", ""), players);

    TiXmlDocument reread;
    reread.Parse(Print(*document).c_str(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(reread.Error()) << Print(*document);
}

TEST_F(XmlToolsTest, FilteredElementsMatchPrefixesOfTheFilterValue)
{
    auto document = Parse("<modes>"
                          "<mode n=\"1\" window=\"Full\"><sub n=\"1\"/></mode>"
                          "<mode n=\"2\" window=\"fu\"><sub n=\"2\"/><sub n=\"2b\"/></mode>"
                          "<mode n=\"3\"><sub n=\"3\"/></mode>"
                          "<mode n=\"4\" window=\"fullscreen\"><sub n=\"4\"/></mode>"
                          "<mode n=\"5\" window=\"\"><sub n=\"5\"/></mode>"
                          "<mode n=\"6\" window=\"full\" edition=\"gold\"><sub n=\"6\"/></mode>"
                          "<other window=\"full\"><sub n=\"x\"/></other>"
                          "</modes>");
    TiXmlElement* modes = document->RootElement();
    Array<String> attributes;
    attributes.Append("window");
    attributes.Append("edition");
    // Each value belongs to the attribute at the same index. An element passes when its own
    // attribute is missing or is a prefix of the filter value, so "fu" passes for "full" but
    // "fullscreen" does not. Mode 6 passes on window and fails on edition, since "gold" is no
    // prefix of "Silver".
    Array<String> values;
    values.Append("full");
    values.Append("Silver");

    auto names = [](const Array<TiXmlElement*>& found)
    {
        std::vector<std::string> out;
        for (int i = 0; i < found.GetQuantity(); ++i)
            out.push_back(Attr(found[i], "n"));
        return out;
    };

    Array<TiXmlElement*> found;
    XmlTools::GetFilteredElements(found, modes, "mode", "sub", attributes, values);
    // This form ignores case, so "Full" passes too. The result holds the sub elements of the modes
    // that passed, in document order, and mode 2 contributes both of its own.
    EXPECT_EQ(names(found), (std::vector<std::string>{"1", "2", "2b", "3", "5"}));
    EXPECT_TRUE(Lines().empty());

    // The reader form keeps case and reports every attribute it was not told about.
    XmlTools::GetFilteredElements(found, modes, "mode", attributes, values);
    // The result holds the modes themselves this time, and the earlier content of found is gone.
    // Mode 1 drops out because "Full" is no prefix of "full" once case counts.
    EXPECT_EQ(names(found), (std::vector<std::string>{"2", "3", "5"}));
    // One line for the attribute n of each of the six modes, including those the filter rejected.
    ASSERT_EQ(Lines().size(), 6u);
    EXPECT_EQ(Lines()[0], "Error: unknown Attribute. \"n\" in <modes><mode> document \"test.xml\" line 1");

    ClearLog();
    // Leaves two attributes against one value, which the next call refuses. The two calls after it
    // pass attributes in both places so that the lengths agree and the null parent is what gets
    // reported.
    values.Remove(1);
    XmlTools::GetFilteredElements(found, modes, "mode", "sub", attributes, values);
    XmlTools::GetFilteredElements(found, nullptr, "mode", "sub", attributes, attributes);
    XmlTools::GetFilteredElements(found, nullptr, "mode", attributes, attributes);
    // The array held three elements before these calls, so a refused call does not leave an old
    // result standing.
    EXPECT_EQ(found.GetQuantity(), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "XmlTools::GetFilteredElements, attributes.GetQuantity() != values.GetQuantity()",
                           "XmlTools::GetFilteredElements, pParent==NULL",
                           "XmlTools::GetFilteredElements, pParent==NULL",
                       }));
}

TEST_F(XmlToolsTest, IdsAreCollectedAndChecked)
{
    auto document = Parse("<list>\n"
                          "<item id=\"1\"/>\n"
                          "<item id=\"x\"/>\n"
                          "<item id=\"1\"/>\n"
                          "<other id=\"9\"/>\n"
                          "<item/>\n"
                          "<item id=\"0\"/>\n"
                          "<item id=\"12b\"/>\n"
                          "</list>");
    TiXmlElement* list = document->RootElement();

    Array<String> ids;
    // An entry from before, to show that GetIds replaces the content of the array and does not
    // append to it.
    ids.Append("stale");
    XmlTools::GetIds(list, "item", ids);
    std::vector<std::string> texts;
    for (int i = 0; i < ids.GetQuantity(); ++i)
        texts.push_back(ids[i].GetText());
    // The repeated "1" is reported but still listed. The item without an id and the element named
    // other are left out.
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "x", "1", "0", "12b"}));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "Error: id not unique \"id\" in <list><item id=\"1\"> document \"test.xml\" line 4",
                  "Error: unexpected child element 'other', expected only 'item' in <list> document "
                  "\"test.xml\" line 1",
                  "Error: missing id \"id\" in <list><item> document \"test.xml\" line 6",
              }));

    ClearLog();
    Array<int> numbers;
    XmlTools::GetIntIds(list, "item", numbers);
    // Of the five ids only "x" is dropped: "12b" counts as 12, and "0" is a valid number although
    // it is also what unreadable text might give.
    EXPECT_EQ(numbers.GetQuantity(), 4);
    EXPECT_EQ(std::vector<int>(numbers.GetArray(), numbers.GetArray() + numbers.GetQuantity()),
              (std::vector<int>{1, 1, 0, 12}));
    // The three lines from collecting the ids come first, then the one for "x".
    ASSERT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Lines()[3], "id 'x' is not a number");

    ClearLog();
    // A null parent is logged, and the ids left from the call above are cleared.
    XmlTools::GetIds(nullptr, "item", ids);
    EXPECT_EQ(ids.GetQuantity(), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"GetIds failed, pParent=null"});
}

// A long list is checked in one pass, and a flood of repeats gives a few
// lines, not one per pair: each repeated id once, the rest counted.
TEST_F(XmlToolsTest, RepeatedIdsAreToldOnceAndLongListsStayFast)
{
    struct Case
    {
        const char* what;
        int distinct;
        int copies;
        std::vector<std::string> lines;
    };
    // The first row repeats one id 2999 times and expects a single line. The second has 30
    // repeated ids, enough to pass the limit on named ones. The third has no repeats; no time is
    // measured, but comparing each pair of 100000 ids would take about five billion steps and show
    // as a very long run.
    const Case cases[] = {
        {"one id many times", 1, 3000,
         {"Error: id not unique \"id\" in <list><item id=\"0\"> document \"test.xml\" line 1"}},
        {"every id twice", 30, 2, {}},
        {"all distinct", 100000, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = "<list>";
        // Whole rounds of ids follow one another, so a repeat is never next to its first
        // occurrence when there are several ids. It also makes the repeats turn up in the order 0,
        // 1, 2 and so on.
        for (int copy = 0; copy < c.copies; ++copy)
        {
            for (int i = 0; i < c.distinct; ++i)
                text += "<item id=\"" + std::to_string(i) + "\"/>";
        }
        text += "</list>";
        auto document = Parse(text.c_str());
        ClearLog();
        Array<String> ids;
        XmlTools::GetIds(document->RootElement(), "item", ids);
        // Repeats are kept in the result whether or not they got a line of their own: 3000, 60 and
        // 100000 entries.
        EXPECT_EQ(ids.GetQuantity(), c.distinct * c.copies);
        const std::vector<std::string> lines = Lines();
        if (c.copies == 1)
        {
            EXPECT_TRUE(lines.empty());
        }
        else if (c.distinct == 1)
        {
            EXPECT_EQ(lines, c.lines);
        }
        else
        {
            // Twenty repeats named, then one line for the other ten.
            ASSERT_EQ(lines.size(), 21u);
            EXPECT_EQ(lines[0], "Error: id not unique \"id\" in <list><item id=\"0\"> document \"test.xml\" line 1");
            // Index 19 is the twentieth and last id named; 30 repeated ids less these 20 leave the
            // 10 counted in the closing line.
            EXPECT_EQ(lines[19], "Error: id not unique \"id\" in <list><item id=\"19\"> document \"test.xml\" line 1");
            EXPECT_EQ(lines[20], "Error: 10 more ids not unique, not listed in <list> document \"test.xml\" line 1");
        }
    }
}

TEST_F(XmlToolsTest, Removal)
{
    auto document = Parse("<r><list><item id=\"1\"/><item id=\"2\"/></list><keep/></r>");
    TiXmlElement* r = document->RootElement();
    TiXmlElement* list = r->FirstChildElement("list");

    // The path leads to the parent, and the name and id then pick the child. The other item must
    // survive.
    EXPECT_TRUE(XmlTools::RemoveElementAtPath(r, "list", "item", "1"));
    EXPECT_EQ(Attr(list->FirstChildElement("item"), "id"), "2");
    EXPECT_EQ(CountChildren(list, "item"), 1);
    // Nothing to remove is not a failure.
    EXPECT_TRUE(XmlTools::RemoveElementAtPath(r, "list", "item", "5"));
    EXPECT_TRUE(XmlTools::RemoveElementAtPath(r, "missing", "item", "1"));
    EXPECT_EQ(CountChildren(list, "item"), 1);

    TiXmlElement* keep = r->FirstChildElement("keep");
    // The element exists but sits under r and not under list, so the call fails without touching
    // it. A null child fails too.
    EXPECT_FALSE(XmlTools::RemoveChildAtPath(r, "list", keep)); // not a child of list
    EXPECT_FALSE(XmlTools::RemoveChildAtPath(r, "list", nullptr));
    // A path that leads nowhere counts as success, as in RemoveElementAtPath, and keep must still
    // be in its place.
    EXPECT_TRUE(XmlTools::RemoveChildAtPath(r, "missing", keep));
    EXPECT_EQ(r->FirstChildElement("keep"), keep);
    EXPECT_TRUE(XmlTools::RemoveChildAtPath(r, "", keep));
    // Looks the element up by name, because keep must not be used once it has been removed from
    // the tree.
    EXPECT_EQ(r->FirstChildElement("keep"), nullptr);
}
