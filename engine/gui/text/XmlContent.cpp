/*
 * Flattens the content of an XML element into one UTF-16 string that keeps the child tags as text.
 * AppendXmlContent calls itself for nested elements and hands on the same out, so the blank
 * between pieces is kept across levels: the text a, then a child b holding x, gives a, the opening
 * tag, x and the closing tag, parted by single blanks.
 */
#include "engine/gui/text/XmlContent.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/xml/XmlTools.h"

#include <tinyxml.h>

#include <string_view>

namespace Fm3
{

namespace
{

void AppendPiece(std::u16string& out, std::u16string_view piece)
{
    // An empty piece must not leave a lone blank behind.
    if (piece.empty())
        return;
    if (!out.empty())
        out += u' ';
    out += piece;
}

// Tags are ASCII in any document the game reads; other bytes are widened one
// by one.
void AppendTag(std::u16string& out, const char* before, const char* tag, const char* after)
{
    if (!out.empty())
        out += u' ';
    // Through unsigned char, since a signed char would widen the byte 0xE9 to 0xFFE9 instead of
    // 0x00E9.
    for (const char* c = before; *c; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    for (const char* c = tag; *c; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    for (const char* c = after; *c; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
}

} // namespace

bool AppendXmlContent(const TiXmlElement* element, std::u16string& out)
{
    if (!element)
        return true;
    for (const TiXmlNode* node = element->FirstChild(); node; node = node->NextSibling())
    {
        if (const TiXmlText* text = node->ToText())
        {
            // Decoded apart from out, so a text that fails leaves nothing there.
            std::u16string piece;
            if (!Utf8ToWide(piece, text->Value()))
            {
                XmlTools::ReportError("Text is not UTF8", "", element);
                continue;
            }
            AppendPiece(out, piece);
        }
        else if (const TiXmlElement* child = node->ToElement())
        {
            // A comment is a child node too, so an element holding just a comment gets both tags.
            if (!child->FirstChild())
            {
                AppendTag(out, "<", child->Value(), "/>");
                continue;
            }
            AppendTag(out, "<", child->Value(), ">");
            AppendXmlContent(child, out);
            AppendTag(out, "</", child->Value(), ">");
        }
    }
    return true;
}

} // namespace Fm3
