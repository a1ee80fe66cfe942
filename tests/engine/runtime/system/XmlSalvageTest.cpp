// What a damaged document still holds: UTF-16 text read as the UTF-8 it
// stands for, and the elements that stand whole before the damage.
#include "engine/runtime/system/XmlSalvage.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Fm3;

namespace
{

// The units in UTF-16 bytes of the byte order, with or without the mark.
std::string Utf16(const std::u16string& units, bool little, bool mark)
{
    std::string bytes = mark ? (little ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) : std::string();
    for (char16_t unit : units)
    {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

std::string Printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    printer.SetIndent("");
    printer.SetLineBreak("");
    document.Accept(&printer);
    return printer.CStr();
}

} // namespace

TEST(XmlSalvage, Utf16TextBecomesTheUtf8ItStandsFor)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool utf16;
        std::string text; // after the decoding
    };
    const Case cases[] = {
        {"little-endian without a mark", Utf16(u"<a/>", true, false), true, "<a/>"},
        {"big-endian without a mark", Utf16(u"<a/>", false, false), true, "<a/>"},
        {"letters outside ASCII and a pair of surrogates",
         Utf16(u"<a n=\"\u00e9\u20ac\U0001F600\"/>", true, true), true,
         "<a n=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"/>"},
        {"a lone high surrogate as the last unit", Utf16(u"<a/>\xD83D", false, true), true,
         "<a/>\xEF\xBF\xBD"},
        {"a low surrogate without its pair", Utf16(u"<a>\xDE00</a>", true, true), true,
         "<a>\xEF\xBF\xBD</a>"},
        {"an odd last byte", Utf16(u"<a/>", true, true) + "<", true, "<a/>"},
        {"UTF-8", "<a n=\"\xC3\xA9\"/>", false, "<a n=\"\xC3\xA9\"/>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = c.bytes;
        EXPECT_EQ(DecodeUtf16Text(text), c.utf16);
        EXPECT_EQ(text, c.text);
    }
}

// A '>' inside a quoted attribute value ends no tag: the elements around it
// are read whole up to the damage.
TEST(XmlSalvage, AGreaterThanSignInAnAttributeValueEndsNoTag)
{
    const std::string text =
        "<profiles active=\"a>b\"><profile id=\"A>n\"><player nickname='x>y'/></profile>"
        "<profile id=\"Bob\"><sound global=\"0.25\"/></profile><profile id=\"Cy\"><player nick";
    int kept = -1;
    std::unique_ptr<TiXmlDocument> document(SalvageXmlDocument(text, "ProfileConfig.xml", kept));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(Printed(*document),
              "<profiles active=\"a&gt;b\"><profile id=\"A&gt;n\"><player nickname=\"x&gt;y\" />"
              "</profile><profile id=\"Bob\"><sound global=\"0.25\" /></profile></profiles>");
    EXPECT_STREQ(document->Value(), "ProfileConfig.xml");
}
