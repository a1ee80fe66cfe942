/*
 * Runs XmlAttributeReader against the attributes of one element and checks three things together:
 * the returned flag, the value left in the target and the exact log lines. They are checked
 * together because a read that returns false may still store something. The fixture parses a small
 * layout document for each test, and the readers work on its widget element. A reader carries
 * state from call to call, namely which attributes were consumed and whether a read failed, so the
 * tables build a new reader per row and the order of calls matters in the CheckForErrors tests.
 */
#include "engine/foundation/xml/XmlAttributeReader.h"

#include "engine/foundation/XmlTestSupport.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using XmlTestSupport::XmlTest;

class XmlAttributeReaderTest : public XmlTest
{
protected:
    void SetUp() override
    {
        XmlTest::SetUp();
        document = Parse("<layout>\n"
                         "  <widget id=\"ok\" count=\"12\" low=\"-3\" big=\"99x\" empty=\"\" ratio=\"0.5\" "
                         "quality=\"HIGH\" odd=\"medium\" name=\"plain\" umlaut=\"gr\xC3\xBC\xC3\xDF\" "
                         "title=\"\xE2\x82\xAC\"/>\n"
                         "</layout>",
                         "layout.xml");
        widget = document->RootElement()->FirstChildElement("widget");
    }

    // The tail of an error line about the widget: the path from the root with the id, the document
    // name given to Parse and the line. It has to change together with the text in SetUp.
    std::string Place() const { return " in <layout><widget id=\"ok\"> document \"layout.xml\" line 2"; }

    // Owns the tree that widget points into, so widget is valid only as long as this document is.
    std::unique_ptr<TiXmlDocument> document;
    TiXmlElement* widget = nullptr;
};

TEST_F(XmlAttributeReaderTest, ReadInt)
{
    struct Case
    {
        const char* name;
        bool mandatory;
        bool result;
        int stored;
        const char* logged; // message part of the one line, or null
    };
    // The limits are 0 to 12, so count="12" shows that the maximum itself is allowed. An absent or
    // empty attribute stores 0 and returns false even when optional; being mandatory only adds the
    // log line. Values out of range are stored all the same, and "99x" is read as 99 from its
    // leading digits.
    const Case cases[] = {
        {"count", true, true, 12, nullptr},
        {"absent", false, false, 0, nullptr},
        {"absent", true, false, 0, "Mandatory Integer-Attribute was not specified."},
        {"empty", false, false, 0, nullptr},
        {"empty", true, false, 0, "Mandatory Integer-Attribute was not specified."},
        {"low", false, false, -3, "Integer-Attribute was below Minimum."},
        {"big", false, false, 99, "Integer-Attribute was above Maximum."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLog();
        XmlAttributeReader reader(widget);
        // Differs from the stored value in each row, so a read that left the target alone would be
        // noticed.
        int value = 555;
        EXPECT_EQ(reader.ReadInt(&value, c.name, c.mandatory, 0, 12), c.result);
        EXPECT_EQ(value, c.stored);
        if (c.logged)
            EXPECT_EQ(Lines(), std::vector<std::string>{"Error: " + std::string(c.logged) + " \"" + c.name +
                                                        "\"" + Place()});
        else
            EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(XmlAttributeReaderTest, ReadFloat)
{
    struct Case
    {
        const char* name;
        bool mandatory;
        float minimum;
        bool result;
        float stored;
        const char* logged;
    };
    // Unlike ReadInt, an absent attribute leaves the target at 7.25, while an empty one stores 0.
    // The maximum is 50 in each row; -3 fails against the row's minimum of -2 but is still stored.
    const Case cases[] = {
        {"ratio", true, 0.5f, true, 0.5f, nullptr}, // limits are inclusive
        {"absent", false, 0.0f, false, 7.25f, nullptr},
        {"absent", true, 0.0f, false, 7.25f, "Mandatory Float-Attribute was not specified."},
        {"empty", true, 0.0f, false, 0.0f, "Mandatory Float-Attribute was not specified."},
        {"low", false, -2.0f, false, -3.0f, "Float-Attribute was below Minimum."},
        {"big", false, 0.0f, false, 99.0f, "Float-Attribute was above Maximum."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLog();
        XmlAttributeReader reader(widget);
        float value = 7.25f;
        EXPECT_EQ(reader.ReadFloat(&value, c.name, c.mandatory, c.minimum, 50.0f), c.result);
        EXPECT_EQ(value, c.stored);
        if (c.logged)
            EXPECT_EQ(Lines(), std::vector<std::string>{"Error: " + std::string(c.logged) + " \"" + c.name +
                                                        "\"" + Place()});
        else
            EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(XmlAttributeReaderTest, ReadEnum)
{
    // The null entry is passed over but keeps its index, so "high" is 2 here and 1 in the list
    // without a gap further down.
    const char* const levels[] = {"low", nullptr, "high"};
    struct Case
    {
        const char* name;
        bool mandatory;
        bool result;
        int stored;
        const char* logged;
    };
    // An optional attribute that is absent or empty counts as success and selects index 0, where
    // ReadInt would return false. Refused reads end with -1, the starting value.
    const Case cases[] = {
        {"quality", true, true, 2, nullptr}, // HIGH matches high
        {"absent", false, true, 0, nullptr},
        {"empty", false, true, 0, nullptr},
        {"absent", true, false, -1, "Mandatory Enum-Attribute was not specified."},
        {"odd", false, false, -1, "Enum-Attribute has unknown value."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLog();
        XmlAttributeReader reader(widget);
        int value = -1;
        EXPECT_EQ(reader.ReadEnum(&value, c.name, levels, 3, c.mandatory), c.result);
        EXPECT_EQ(value, c.stored);
        if (c.logged)
            EXPECT_EQ(Lines(), std::vector<std::string>{"Error: " + std::string(c.logged) + " \"" + c.name +
                                                        "\"" + Place()});
        else
            EXPECT_TRUE(Lines().empty());
    }

    const char* const twoLevels[] = {"low", "high"};
    XmlAttributeReader reader(widget);
    int value = -1;
    EXPECT_TRUE(reader.ReadEnum(&value, "quality", twoLevels, 2, true));
    EXPECT_EQ(value, 1);
    ClearLog();
    // A null list and a count of 0 are both refused with the same message, although the attribute
    // itself exists and would match.
    EXPECT_FALSE(reader.ReadEnum(&value, "quality", nullptr, 2, true));
    EXPECT_FALSE(reader.ReadEnum(&value, "quality", twoLevels, 0, true));
    EXPECT_EQ(Lines(), (std::vector<std::string>(2, "Error: Parameter Missing. \"quality\"" + Place())));
}

TEST_F(XmlAttributeReaderTest, ReadStrings)
{
    XmlAttributeReader reader(widget);
    String text("keep");
    EXPECT_TRUE(reader.ReadString(&text, "name", true));
    EXPECT_STREQ(text.GetText(), "plain");
    text = "keep";
    // ReadString refuses bytes outside ASCII, even for an optional attribute, and leaves the
    // target as it was.
    EXPECT_FALSE(reader.ReadString(&text, "umlaut", false));
    EXPECT_FALSE(reader.ReadString(&text, "absent", false));
    EXPECT_FALSE(reader.ReadString(&text, "absent", true));
    EXPECT_STREQ(text.GetText(), "keep");

    std::u16string wide = u"keep";
    EXPECT_TRUE(reader.ReadUtf8String(&wide, "title", true));
    EXPECT_EQ(wide, u"\u20ac");
    // C3 DF is not a valid sequence: the text arrives with '?' and is reported.
    EXPECT_FALSE(reader.ReadUtf8String(&wide, "umlaut", true));
    // Here the return value is false although the target was overwritten: C3 BC became U+00FC and
    // the broken pair a single '?'. A missing attribute, by contrast, leaves the text alone.
    EXPECT_EQ(wide, u"gr\u00fc?");
    wide = u"keep";
    EXPECT_FALSE(reader.ReadUtf8String(&wide, "absent", true));
    EXPECT_EQ(wide, u"keep");

    // One reader served the whole test, so the lines appear in call order. The optional read of
    // "absent" added none.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Error: String-Attribute has MultiByte Chars. \"umlaut\"" + Place(),
                           "Error: Mandatory String-Attribute was not specified. \"absent\"" + Place(),
                           "Error: UTF-String-Attribute had problems decoding UTF. \"umlaut\"" + Place(),
                           "Error: Mandatory UTF-String-Attribute was not specified. \"absent\"" + Place(),
                       }));
}

TEST_F(XmlAttributeReaderTest, CheckForErrorsReportsTheFirstUnconsumedAttribute)
{
    XmlAttributeReader reader(widget);
    String text;
    int number = 0;
    EXPECT_TRUE(reader.ReadString(&text, "id", true));
    EXPECT_TRUE(reader.ReadInt(&number, "count", true, 0, 100));
    reader.AcceptAttribute("low");
    EXPECT_FALSE(reader.ReadInt(nullptr, "big", true, 0, 1)); // only marks "big" consumed
    EXPECT_TRUE(Lines().empty());

    // With id, count, low and big consumed, "empty" is the next attribute in document order. The
    // call that finds it logs it but still returns false; the next call returns true and logs
    // nothing more. The read into a null target above did not count as a failure, or this search
    // would have been skipped.
    EXPECT_FALSE(reader.CheckForErrors());
    EXPECT_EQ(Lines(), std::vector<std::string>{"Error: unknown Attribute. \"empty\"" + Place()});
    EXPECT_TRUE(reader.CheckForErrors());
    EXPECT_EQ(Lines().size(), 1u);

    // Every attribute consumed: nothing to report.
    ClearLog();
    auto small = Parse("<w a=\"1\" b=\"x\"/>");
    XmlAttributeReader complete(small->RootElement());
    EXPECT_TRUE(complete.ReadInt(&number, "a", true, 0, 1));
    complete.AcceptAttribute("b");
    EXPECT_FALSE(complete.CheckForErrors());
    EXPECT_FALSE(complete.CheckForErrors());
    EXPECT_TRUE(Lines().empty());

    // After a failed read the check answers true without looking further.
    XmlAttributeReader failed(small->RootElement());
    // The value 1 lies below the minimum of 5. Attribute "b" is never consumed by this reader, yet
    // the check does not report it.
    EXPECT_FALSE(failed.ReadInt(&number, "a", true, 5, 9));
    ClearLog();
    EXPECT_TRUE(failed.CheckForErrors());
    EXPECT_TRUE(Lines().empty());
}

TEST_F(XmlAttributeReaderTest, MissingElementOrName)
{
    XmlAttributeReader reader(nullptr);
    int number = 3;
    float ratio = 1.0f;
    String text;
    // Without an element even optional reads log an error, and the line has no place to name. The
    // number stays 3, whereas an absent attribute on a real element would have set it to 0.
    EXPECT_FALSE(reader.ReadInt(&number, "count", false, 0, 1));
    EXPECT_FALSE(reader.ReadFloat(&ratio, "ratio", false, 0.0f, 1.0f));
    EXPECT_FALSE(reader.ReadString(&text, "name", false));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Error: XML Missing. \"count\"", "Error: XML Missing. \"ratio\"",
                                        "Error: XML Missing. \"name\""}));

    ClearLog();
    // A new reader is needed, because the failed reads above would make the first check return
    // true at once.
    XmlAttributeReader unchecked(nullptr);
    EXPECT_FALSE(unchecked.CheckForErrors());
    EXPECT_TRUE(unchecked.CheckForErrors());
    EXPECT_EQ(Lines(), std::vector<std::string>{"Error: XML Missing. \"CheckForErrors()\""});

    ClearLog();
    XmlAttributeReader unnamed(widget);
    // An empty name is refused before any lookup result matters; the line then carries the place
    // but no quoted name.
    EXPECT_FALSE(unnamed.ReadInt(&number, "", false, 0, 1));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Error: Parameter Missing." + Place()});
}
