#include "engine/runtime/system/XmlSalvage.h"

#include "engine/foundation/core/TextUtils.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace
{

constexpr std::size_t None = std::string::npos;

void AppendUtf8(std::string& out, std::uint32_t letter)
{
    if (letter < 0x80)
        out += static_cast<char>(letter);
    else if (letter < 0x800)
    {
        out += static_cast<char>(0xC0 | (letter >> 6));
        out += static_cast<char>(0x80 | (letter & 0x3F));
    }
    else if (letter < 0x10000)
    {
        out += static_cast<char>(0xE0 | (letter >> 12));
        out += static_cast<char>(0x80 | ((letter >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (letter & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (letter >> 18));
        out += static_cast<char>(0x80 | ((letter >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((letter >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (letter & 0x3F));
    }
}

// One past the end of the first occurrence of end at or after from; None
// when there is none.
std::size_t SkipPast(const std::string& text, std::size_t from, const char* end)
{
    const std::size_t found = text.find(end, from);
    return found == None ? None : found + std::strlen(end);
}

// The '>' that ends the tag whose name begins at from, outside quoted
// values; None when the text ends first.
std::size_t TagEnd(const std::string& text, std::size_t from)
{
    char quote = 0;
    for (std::size_t j = from; j < text.size(); ++j)
    {
        const char c = text[j];
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return j;
    }
    return None;
}

// Past a comment, a CDATA section, a processing instruction or a
// declaration beginning at at; at itself when none begins there, None when
// it runs to the end of the text.
std::size_t SkipMarkup(const std::string& text, std::size_t at)
{
    if (text.compare(at, 4, "<!--") == 0)
        return SkipPast(text, at + 4, "-->");
    if (text.compare(at, 9, "<![CDATA[") == 0)
        return SkipPast(text, at + 9, "]]>");
    if (text.compare(at, 2, "<?") == 0)
        return SkipPast(text, at + 2, "?>");
    if (text.compare(at, 2, "<!") == 0)
        return SkipPast(text, at + 2, ">");
    return at;
}

// One past the last '>' of the element whose start tag begins at at, by
// its tags alone; None when the text ends inside it.
std::size_t ElementEnd(const std::string& text, std::size_t at)
{
    int depth = 0;
    std::size_t i = at;
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        const std::size_t past = SkipMarkup(text, i);
        if (past == None)
            return None;
        if (past != i)
        {
            i = past;
            continue;
        }
        const std::size_t end = TagEnd(text, i + 1);
        if (end == None)
            return None;
        if (text[i + 1] == '/')
            --depth;
        else if (text[end - 1] != '/')
            ++depth;
        if (depth <= 0)
            return end + 1;
        i = end + 1;
    }
    return None;
}

// Parses a piece of text on its own, as the loaders parse a file: zero
// bytes after it, so that a sequence cut off by its end stays inside.
bool ParsePiece(TiXmlDocument& document, const std::string& piece)
{
    std::string padded(piece);
    padded.append(8, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error() && document.FirstChildElement();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool DecodeUtf16Text(std::string& text)
{
    if (text.size() < 2)
        return false;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    bool little = true;
    std::size_t start = 0;
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        start = 2;
    else if (byte(0) == 0xFE && byte(1) == 0xFF)
    {
        little = false;
        start = 2;
    }
    else if (text[0] == '<' && text[1] == '\0')
        little = true;
    else if (text[0] == '\0' && text[1] == '<')
        little = false;
    else
        return false;
    const std::size_t units = (text.size() - start) / 2;
    const auto unit = [&](std::size_t k) -> std::uint32_t
    {
        const std::size_t at = start + 2 * k;
        return little ? (byte(at) | (byte(at + 1) << 8)) : ((byte(at) << 8) | byte(at + 1));
    };
    std::string out;
    out.reserve(units);
    for (std::size_t k = 0; k < units; ++k)
    {
        const std::uint32_t u = unit(k);
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) < 0xE000)
        {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        }
        else if (u >= 0xD800 && u < 0xE000)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, u);
    }
    text.swap(out);
    return true;
}

TiXmlDocument* SalvageXmlDocument(const std::string& input, const char* fileName, int& kept)
{
    kept = 0;
    // Nothing after a zero byte is text any more.
    std::string text = input.substr(0, input.find('\0'));
    ReplaceInvalidUtf8(text);
    const std::size_t n = text.size();

    // The root's start tag, after the declaration, comments and blanks.
    std::size_t i = 0;
    for (;;)
    {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n || text[i] != '<')
            return nullptr;
        const std::size_t past = SkipMarkup(text, i);
        if (past == None)
            return nullptr;
        if (past == i)
            break;
        i = past;
    }
    const std::size_t rootEnd = TagEnd(text, i + 1);
    if (rootEnd == None)
        return nullptr;
    std::string name;
    for (std::size_t j = i + 1; j < rootEnd && !IsBlank(text[j]) && text[j] != '/'; ++j)
        name += text[j];
    if (name.empty())
        return nullptr;
    const bool emptyRoot = text[rootEnd - 1] == '/';
    std::string rootText = text.substr(i, rootEnd + 1 - i);
    if (!emptyRoot)
        rootText += "</" + name + ">";
    auto* document = new TiXmlDocument(fileName);
    if (!ParsePiece(*document, rootText))
    {
        delete document;
        return nullptr;
    }
    if (emptyRoot)
        return document;

    // Each child that parses on its own, up to the first that does not.
    TiXmlElement* root = document->FirstChildElement();
    std::size_t p = rootEnd + 1;
    while (p < n)
    {
        if (text[p] != '<')
        {
            ++p;
            continue;
        }
        const std::size_t past = SkipMarkup(text, p);
        if (past == None || text.compare(p, 2, "</") == 0)
            break;
        if (past != p)
        {
            p = past;
            continue;
        }
        const std::size_t end = ElementEnd(text, p);
        if (end == None)
            break;
        TiXmlDocument child;
        if (!ParsePiece(child, text.substr(p, end - p)) || !root->InsertEndChild(*child.FirstChildElement()))
            break;
        ++kept;
        p = end;
    }
    return document;
}

} // namespace Fm3
