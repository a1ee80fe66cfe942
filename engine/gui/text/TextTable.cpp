/*
 * Looks up localised texts by id in an XML document and lists the ids on offer. GetText goes from
 * the most specific selectors to the empty ones through FindText, which scans the sections on
 * every call; nothing is cached, so a new edition or language takes effect at the next look-up.
 * GetTextIds visits the same five steps. The object keeps just a pointer to the root, which must
 * outlive it, and a null root behaves like an empty table.
 */
#include "engine/gui/text/TextTable.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/text/XmlContent.h"

#include <tinyxml.h>

#include <cstring>

namespace Fm3
{

namespace
{

// An absent attribute counts as the empty text.
bool AttributeEquals(const TiXmlElement* element, const char* name, const String& value)
{
    const char* text = element->Attribute(name);
    return std::strcmp(text ? text : "", value.GetText()) == 0;
}

bool SectionMatches(const TiXmlElement* section, const String& game, const String& edition,
                    const String& language)
{
    return AttributeEquals(section, "game", game) && AttributeEquals(section, "edition", edition) &&
           AttributeEquals(section, "language", language);
}

} // namespace

TextTable::TextTable(const TiXmlElement* documentRoot) : root(documentRoot)
{
}

void TextTable::SetEdition(const String& value)
{
    edition = value;
}

void TextTable::SetLanguage(const String& value)
{
    language = value;
}

bool TextTable::GetText(std::u16string& out, const String& id)
{
    const String none;
    // The first hit ends the chain, so a text for the exact edition and language hides a general
    // one. With no edition set, steps that differ only in the edition search the same sections
    // again, which does not change the result.
    if (FindText(out, id, game, edition, language) || FindText(out, id, game, edition, none) ||
        FindText(out, id, game, none, language) || FindText(out, id, game, none, none) ||
        FindText(out, id, none, none, none))
        return true;
    Utf8ToWide(out, id.GetText());
    return false;
}

bool TextTable::FindText(std::u16string& out, const String& id, const String& gameSelector,
                         const String& editionSelector, const String& languageSelector)
{
    if (!root)
        return false;
    for (const TiXmlElement* section = root->FirstChildElement(); section;
         section = section->NextSiblingElement())
    {
        if (!SectionMatches(section, gameSelector, editionSelector, languageSelector))
            continue;
        for (const TiXmlElement* text = section->FirstChildElement(); text; text = text->NextSiblingElement())
        {
            // An absent attribute compares equal to the empty text, so the second test keeps
            // elements without an id from answering a look-up of the empty id.
            if (!AttributeEquals(text, "id", id) || !text->Attribute("id"))
                continue;
            // Cleared only on a hit, so a miss leaves out alone; leftover text would also put a
            // blank before the first piece.
            out.clear();
            AppendXmlContent(text, out);
            return true;
        }
    }
    return false;
}

bool TextTable::GetTextIds(Array<String>& out, const String& prefix)
{
    if (!root)
        return true;
    const String none;
    // The same steps in the same order as in GetText. Change both together, or the ids listed here
    // no longer match what GetText finds.
    const String* steps[5][3] = {{&game, &edition, &language},
                                 {&game, &edition, &none},
                                 {&game, &none, &language},
                                 {&game, &none, &none},
                                 {&none, &none, &none}};
    for (const auto& step : steps)
    {
        for (const TiXmlElement* section = root->FirstChildElement(); section;
             section = section->NextSiblingElement())
        {
            if (!SectionMatches(section, *step[0], *step[1], *step[2]))
                continue;
            for (const TiXmlElement* text = section->FirstChildElement(); text;
                 text = text->NextSiblingElement())
            {
                const char* id = text->Attribute("id");
                if (!id || std::strncmp(id, prefix.GetText(), static_cast<std::size_t>(prefix.GetLength())) != 0 ||
                    std::strlen(id) < static_cast<std::size_t>(prefix.GetLength()))
                    continue;
                const String found(id);
                bool known = false;
                // An id can recur in several steps, and with an empty language the first two steps
                // even visit the same sections, so each id is checked against everything already
                // in out.
                for (int i = 0; i < out.GetQuantity() && !known; ++i)
                    known = out[i] == found;
                if (!known)
                    out.Append(found);
            }
        }
    }
    return true;
}

} // namespace Fm3
