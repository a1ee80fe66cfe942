/*
 * Answers questions about the edition's content by searching the document on each call instead of
 * keeping results. Both replacement getters go through GetReplacementEntries, which filters by the
 * edition found in the parameters, so SetAppContext has to come before them. They then read each
 * entry's attributes through an XmlAttributeReader and differ in what they do with a faulty one.
 * The elements handed out belong to the document and end with this object.
 */
#include "engine/runtime/app/ApplicationConfig.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/runtime/app/ParameterList.h"

#include <tinyxml.h>

#include <cfloat>
#include <climits>

using Fm3::Array;
using Fm3::String;
using Fm3::XmlAttributeReader;
using Fm3::XmlTools;

ApplicationConfig::ApplicationConfig(TiXmlDocument* document)
    : mpDocument(document), mpRoot(document ? document->FirstChildElement() : nullptr), mpContext(nullptr)
{
}

ApplicationConfig::~ApplicationConfig()
{
    delete mpDocument;
}

TiXmlElement* ApplicationConfig::GetSystemConfigDefaults() const
{
    return mpRoot ? mpRoot->FirstChildElement("systemconfig") : nullptr;
}

bool ApplicationConfig::SetAppContext(Fm3::ParameterList* context)
{
    if (!context)
        return false;
    mpContext = context;
    return true;
}

String ApplicationConfig::GetEditionName() const
{
    return mpContext ? mpContext->GetValue(String("edition")) : String();
}

bool ApplicationConfig::HasAttributeProblems(XmlAttributeReader& reader)
{
    // Both calls are needed: the first can answer false while it finds an unread attribute, and
    // the second then answers true. Keeping the first answer in failed makes sure that a true from
    // it counts as well.
    const bool failed = reader.CheckForErrors();
    return reader.CheckForErrors() || failed;
}

Array<TiXmlElement*> ApplicationConfig::GetReplacementEntries(const String& kind)
{
    Array<TiXmlElement*> entries;
    if (!mpRoot)
        return entries;
    TiXmlElement* section = XmlTools::GetElement(mpRoot, String("dialogreplacements"), String(), false, true);
    if (!section)
        return entries;
    Array<String> attributes;
    attributes.Append(String("edition"));
    Array<String> values;
    values.Append(GetEditionName());
    XmlTools::GetFilteredElements(entries, section, String("replacementgroup"), kind, attributes, values);
    return entries;
}

Array<Fm3::ReplacementPair> ApplicationConfig::GetReplacementPairs(const String& kind)
{
    Array<Fm3::ReplacementPair> pairs;
    const Array<TiXmlElement*> entries = GetReplacementEntries(kind);
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        XmlAttributeReader reader(entries[i]);
        Fm3::ReplacementPair pair;
        reader.ReadString(&pair.id, String("id"), false);
        reader.ReadString(&pair.to, String("to"), false);
        // Called for its report alone; the pair is appended whatever the answer.
        reader.CheckForErrors();
        pairs.Append(pair);
    }
    return pairs;
}

Array<Fm3::GuiElementReplacement> ApplicationConfig::GetElementReplacements()
{
    // The position of a word is the value stored, so the order must not change: left, center and
    // right give 0, 1 and 2.
    static const char* const horizontal[] = {"left", "center", "right"};
    static const char* const vertical[] = {"top", "center", "bottom"};

    Array<Fm3::GuiElementReplacement> replacements;
    const Array<TiXmlElement*> entries = GetReplacementEntries(String("element"));
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        const TiXmlElement* entry = entries[i];
        XmlAttributeReader reader(entry);
        Fm3::GuiElementReplacement replacement;
        reader.ReadString(&replacement.id, String("id"), false);
        reader.ReadString(&replacement.to, String("to"), false);
        // Every read goes into a value of its own: a reader that fails, or
        // finds nothing, may still have written its output.
        float scale = 0.0f;
        // The range lets every finite float through; FLT_MIN would not do as the lower limit,
        // being the smallest positive normal value.
        if (reader.ReadFloat(&scale, String("scale"), false, -FLT_MAX, FLT_MAX))
            replacement.scale = scale;
        // An absent alignment reads as the first word; it stays centred.
        int align = 0;
        const char* halign = entry->Attribute("halign");
        if (reader.ReadEnum(&align, String("halign"), horizontal, 3, false) && halign && *halign)
            replacement.halign = align;
        const char* valign = entry->Attribute("valign");
        if (reader.ReadEnum(&align, String("valign"), vertical, 3, false) && valign && *valign)
            replacement.valign = align;
        int adGroup = 0;
        if (reader.ReadInt(&adGroup, String("adgroup"), false, INT_MIN, INT_MAX))
            replacement.adGroup = adGroup;
        // Has to follow the last read, since an attribute not read by then counts as a problem and
        // leaves the entry out.
        if (!HasAttributeProblems(reader))
            replacements.Append(replacement);
    }
    return replacements;
}
