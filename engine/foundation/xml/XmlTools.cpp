/*
 * Finds, creates, reads, writes and removes parts of a TinyXML tree, addressed by paths of name/id
 * pairs. ParsePath splits a path given as text, and Walk follows the pairs down from a start node;
 * where it stops, a WalkStop tells CreateSteps from which node and pair to build the rest. The
 * AtPath getters and setters join this lookup to the plain ones, so even a read may add elements
 * and store its default. The removing functions look up without creating. Elements belong to their
 * tree, and pointers to them last only as long as it keeps them.
 */
#include "engine/foundation/xml/XmlTools.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/foundation/xml/XmlValues.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace Fm3
{

namespace
{

// Where a failed walk stopped: the node below which step `step` was looked
// for. A null node means nothing can be created there (no start node, or a
// malformed path).
struct WalkStop
{
    TiXmlNode* node = nullptr;
    // Index of the wanted name in the path, so it is even: 2 means that the second name/id pair
    // was not found.
    int step = 0;
};

// The repeated ids GetIds lists one by one; the rest are counted in one line.
constexpr int MaxRepeatedIdReports = 20;

const char* IdOf(const TiXmlElement* element)
{
    return element->Attribute("id");
}

// Follows the path one pair at a time, beginning with the children of start; start itself is never
// compared, and an empty path returns it if it is an element. An empty id accepts each child with
// the name. With unique, a second match fails the walk; without it, the last match wins, not the
// first. optional silences only the message for a step that was not found.
TiXmlElement* Walk(TiXmlNode* start, const Array<String>& path, bool optional, bool unique, WalkStop& stop)
{
    stop = WalkStop();
    const int count = path.GetQuantity();
    if (count % 2 != 0)
    {
        Log::Error("XmlTools::GetElement: Path has not format (name0,id0,name1,id2,...)");
        return nullptr;
    }
    if (count == 0)
        return start ? start->ToElement() : nullptr;

    TiXmlNode* current = start;
    for (int i = 0; i < count; i += 2)
    {
        const String& name = path[i];
        const String& id = path[i + 1];
        TiXmlElement* found = nullptr;
        if (current)
        {
            for (TiXmlElement* child = current->FirstChildElement(name.GetText()); child;
                 child = child->NextSiblingElement(name.GetText()))
            {
                if (id.GetLength() > 0)
                {
                    const char* childId = IdOf(child);
                    // A sibling without an id ends the walk even when another sibling, before or
                    // after it, has the wanted one.
                    if (!childId)
                    {
                        Log::Error("XmlTools::GetElement: Node path '%s', node '%s', missing id '%s'",
                                   XmlTools::PathToString(path).GetText(), name.GetText(), id.GetText());
                        stop.node = current;
                        stop.step = i;
                        return nullptr;
                    }
                    // Compared in place: a lookup walks every sibling.
                    if (std::strcmp(childId, id.GetText()) != 0)
                        continue;
                }
                if (found && unique)
                {
                    Log::Error("XmlTools::GetElement: Node path '%s', node '%s', more than one node found",
                               XmlTools::PathToString(path).GetText(), name.GetText());
                    stop.node = current;
                    stop.step = i;
                    return nullptr;
                }
                found = child;
            }
        }
        // With a null start both found and stop.node stay null, which tells the caller that
        // nothing can be created.
        if (!found)
        {
            if (!optional)
            {
                Log::Error("XmlTools::GetElement: Node path '%s', node '%s', no node found",
                           XmlTools::PathToString(path).GetText(), name.GetText());
            }
            stop.node = current;
            stop.step = i;
            return nullptr;
        }
        current = found;
    }
    return current->ToElement();
}

// Splits a path text into name/id pairs; false (logged) for a malformed text.
bool ParsePath(const String& text, Array<String>& path)
{
    Array<String> parts;
    SplitString(parts, text, ',', false, '"');
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        const String& part = parts[i];
        const char* p = part.GetText();
        int opens = 0;
        int closes = 0;
        int open = -1;
        int close = -1;
        for (int k = 0; k < part.GetLength(); ++k)
        {
            if (p[k] == '(')
            {
                ++opens;
                open = k;
            }
            else if (p[k] == ')')
            {
                ++closes;
                close = k;
            }
        }
        if (opens > 1)
        {
            Log::Error("XmlTools::GetElement: path %s invalid, found multiple '('", text.GetText());
            return false;
        }
        if (closes > 1)
        {
            Log::Error("XmlTools::GetElement: path %s invalid, found multiple ')'", text.GetText());
            return false;
        }
        // A ')' in front of its '(' is as unmatched as a missing one.
        if (opens != closes || close < open)
        {
            Log::Error("XmlTools::GetElement: '(' without ')' or vice versa");
            return false;
        }
        // For "model(7)" open is 5 and close is 7: the name is the 5 characters before '(' and the
        // id the 7 - 5 - 1 = 1 character between the brackets. A part without brackets gets an
        // empty id, which keeps the list at two entries per step.
        if (opens == 1)
        {
            path.Append(String(open, p));
            path.Append(String(close - open - 1, p + open + 1));
        }
        else
        {
            path.Append(part);
            path.Append(String());
        }
    }
    return true;
}

// Appends the steps from `first` on below node, one element per step with
// its name and, where the step has one, its id. A step without a name would
// make the document unreadable; nothing is created for it.
TiXmlElement* CreateSteps(TiXmlNode* node, const Array<String>& path, int first)
{
    // All remaining names are tested before the first element is made, so a nameless step late in
    // the path leaves no half-built branch behind.
    for (int i = first; i < path.GetQuantity(); i += 2)
    {
        if (path[i].GetLength() == 0)
            return nullptr;
    }
    TiXmlNode* current = node;
    // If only a(1) of the path a(1),b(2),c exists, first is 2: b is added below it with the id 2,
    // then c inside b without an id.
    for (int i = first; i + 1 < path.GetQuantity(); i += 2)
    {
        TiXmlElement* element = new TiXmlElement(path[i].GetText());
        if (path[i + 1].GetLength() > 0)
            element->SetAttribute("id", path[i + 1].GetText());
        // The tree owns the element from here on, and the next step is hung below it.
        current = current->LinkEndChild(element);
    }
    return current ? current->ToElement() : nullptr;
}

// The element at the path text below node (an empty text means node), with
// its missing steps created.
TiXmlElement* ResolveOrCreate(TiXmlNode* node, const String& pathText)
{
    if (!node)
        return nullptr;
    if (pathText.GetLength() == 0)
        return node->ToElement();
    Array<String> path;
    if (!ParsePath(pathText, path))
        return nullptr;
    WalkStop stop;
    TiXmlElement* element = Walk(node, path, false, true, stop);
    if (element || !stop.node)
        return element;
    return CreateSteps(stop.node, path, stop.step);
}

// The element at the path text below node (an empty text means node itself).
TiXmlNode* Resolve(TiXmlNode* node, const String& pathText)
{
    // Hands back the node itself whatever its type, so a document can serve as the parent, which
    // ResolveOrCreate does not allow for an empty path.
    if (!node || pathText.GetLength() == 0)
        return node;
    return XmlTools::GetElement(node, pathText);
}

void AppendElementPath(std::string& out, const TiXmlNode* element)
{
    // The climb goes from the inside out and ends at the document, which is no element. The chain
    // is therefore collected first and written in reverse, outermost element first.
    std::vector<const TiXmlElement*> chain;
    for (const TiXmlNode* node = element; node && node->ToElement(); node = node->Parent())
        chain.push_back(node->ToElement());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        out += '<';
        out += (*it)->Value();
        if (const char* id = IdOf(*it))
        {
            out += " id=\"";
            out += id;
            out += '"';
        }
        out += '>';
    }
}

bool StartsWith(const String& text, const String& prefix)
{
    // The length test has to come first: the second half takes as many characters from text as
    // prefix has, and text must hold that many.
    return prefix.GetLength() <= text.GetLength() && String(prefix.GetLength(), text.GetText()) == prefix;
}

} // namespace

// Builds one line from the parts that are given and leaves out the null ones. The place is written
// as the chain of elements from the root, each with its id where it has one, then the document's
// name and the line.
void XmlTools::ReportError(const char* message, const char* attributeName, const TiXmlNode* element)
{
    std::string line = "Error: ";
    line += message ? message : "";
    if (attributeName)
    {
        line += " \"";
        line += attributeName;
        line += '"';
    }
    if (element)
    {
        line += " in ";
        AppendElementPath(line, element);
        if (const TiXmlDocument* document = element->GetDocument())
        {
            line += " document \"";
            line += document->Value();
            line += '"';
        }
        line += " line ";
        line += std::to_string(element->Row());
    }
    // The line is passed as an argument and not as the format, since names and ids taken from a
    // document may contain '%'.
    Log::Error("%s", line.c_str());
}

// Gives the text form that ParsePath reads: the list a, 1, b and an empty id becomes "a(1),b". An
// odd count has no such form.
String XmlTools::PathToString(const Array<String>& path)
{
    if (path.GetQuantity() % 2 != 0)
        return String("invalid path");
    String text;
    for (int i = 0; i < path.GetQuantity(); i += 2)
    {
        if (i > 0)
            text += ',';
        text += path[i];
        if (path[i + 1].GetLength() > 0)
        {
            text += '(';
            text += path[i + 1];
            text += ')';
        }
    }
    return text;
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const Array<String>& path, bool optional, bool unique)
{
    WalkStop stop;
    return Walk(start, path, optional, unique, stop);
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const String& path)
{
    Array<String> steps;
    if (!ParsePath(path, steps))
        return nullptr;
    return GetElement(start, steps, false, true);
}

// Looks up a single pair and leaves both switches to the caller: GetOrCreateElement accepts an
// absent or repeated child, RemoveElementAtPath accepts neither.
TiXmlElement* XmlTools::GetElementStep(TiXmlNode* start, const String& name0, const String& id0,
                                       bool optional, bool unique)
{
    Array<String> path;
    path.Append(name0);
    path.Append(id0);
    return GetElement(start, path, optional, unique);
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                   const String& name1, const String& id1)
{
    Array<String> path;
    path.Append(name0);
    path.Append(id0);
    path.Append(name1);
    path.Append(id1);
    return GetElement(start, path, false, true);
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                   const String& name1, const String& id1, const String& name2)
{
    return GetElement(start, name0, id0, name1, id1, name2, String());
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                   const String& name1, const String& id1, const String& name2,
                                   const String& id2)
{
    Array<String> path;
    path.Append(name0);
    path.Append(id0);
    path.Append(name1);
    path.Append(id1);
    path.Append(name2);
    path.Append(id2);
    return GetElement(start, path, false, true);
}

TiXmlElement* XmlTools::GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                   const String& name1, const String& id1, const String& name2,
                                   const String& id2, const String& name3, const String& id3)
{
    Array<String> path;
    path.Append(name0);
    path.Append(id0);
    path.Append(name1);
    path.Append(id1);
    path.Append(name2);
    path.Append(id2);
    path.Append(name3);
    path.Append(id3);
    return GetElement(start, path, false, true);
}

// Goes two levels down: it picks the children named childName whose attributes fit and collects
// their children named subName. An attribute fits when its own text is a prefix of the wanted
// value, ignoring case: "de" in the document fits the wanted "de-AT", but "de-AT" does not fit a
// wanted "de". attributes and values are parallel lists and must be equally long. out is emptied
// first, so it stays empty after an error.
void XmlTools::GetFilteredElements(Array<TiXmlElement*>& out, TiXmlElement* parent, const String& childName,
                                   const String& subName, const Array<String>& attributes,
                                   const Array<String>& values)
{
    out.RemoveAll();
    if (attributes.GetQuantity() != values.GetQuantity())
    {
        Log::Error("XmlTools::GetFilteredElements, attributes.GetQuantity() != values.GetQuantity()");
        return;
    }
    if (!parent)
    {
        Log::Error("XmlTools::GetFilteredElements, pParent==NULL");
        return;
    }
    for (TiXmlElement* child = parent->FirstChildElement(childName.GetText()); child;
         child = child->NextSiblingElement(childName.GetText()))
    {
        bool matches = true;
        for (int i = 0; i < attributes.GetQuantity() && matches; ++i)
        {
            const char* value = child->Attribute(attributes[i].GetText());
            // A missing or empty attribute puts no condition on the child.
            if (!value || !*value)
                continue;
            matches = StartsWith(values[i].ToLower(), String(value).ToLower());
        }
        if (!matches)
            continue;
        for (TiXmlElement* sub = child->FirstChildElement(subName.GetText()); sub;
             sub = sub->NextSiblingElement(subName.GetText()))
            out.Append(sub);
    }
}

// Collects the matching children themselves and compares with regard to case, again with the
// document's text as the prefix. Reading goes through XmlAttributeReader, so a child's attribute
// that is not listed in attributes is reported; that report does not keep the child out of the
// result.
void XmlTools::GetFilteredElements(Array<TiXmlElement*>& out, TiXmlElement* parent, const String& childName,
                                   const Array<String>& attributes, const Array<String>& values)
{
    out.RemoveAll();
    if (attributes.GetQuantity() != values.GetQuantity())
    {
        Log::Error("XmlTools::GetFilteredElements, attributes.GetQuantity() != values.GetQuantity()");
        return;
    }
    if (!parent)
    {
        Log::Error("XmlTools::GetFilteredElements, pParent==NULL");
        return;
    }
    for (TiXmlElement* child = parent->FirstChildElement(childName.GetText()); child;
         child = child->NextSiblingElement(childName.GetText()))
    {
        XmlAttributeReader reader(child);
        bool matches = true;
        // Goes on after a mismatch: an attribute has to be read to be marked consumed, or
        // CheckForErrors would report the remaining ones as unknown.
        for (int i = 0; i < attributes.GetQuantity(); ++i)
        {
            String value;
            if (!reader.ReadString(&value, attributes[i], false) || value.GetLength() == 0)
                continue;
            if (!StartsWith(values[i], value))
                matches = false;
        }
        reader.CheckForErrors();
        if (matches)
            out.Append(child);
    }
}

// Collects the ids in document order and reports what does not fit on the way. Children with
// another name or without an id are left out, but a repeated id stays in out as often as it
// occurs, so callers must not take the list as free of duplicates.
void XmlTools::GetIds(TiXmlElement* parent, const String& childName, Array<String>& out)
{
    out.RemoveAll();
    if (!parent)
    {
        Log::Error("GetIds failed, pParent=null");
        return;
    }
    std::unordered_map<std::string, int> counts;
    int repeated = 0;
    for (TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (String(child->Value()) != childName)
        {
            const std::string message = std::string("unexpected child element '") + child->Value() +
                                        "', expected only '" + childName.GetText() + "'";
            ReportError(message.c_str(), nullptr, parent);
            continue;
        }
        const char* id = IdOf(child);
        if (!id)
        {
            ReportError("missing id", "id", child);
            continue;
        }
        // Each repeated id is told once, at its first repeat; past a few of
        // them the rest are only counted.
        int& seen = counts[id];
        // An id that occurs four times counts 1, 2, 3, 4 and is reported at 2 only. With 23 such
        // ids, 20 are listed and the closing line counts the other 3.
        if (++seen == 2)
        {
            if (++repeated <= MaxRepeatedIdReports)
                ReportError("id not unique", "id", child);
        }
        out.Append(String(id));
    }
    if (repeated > MaxRepeatedIdReports)
    {
        const std::string message =
            std::to_string(repeated - MaxRepeatedIdReports) + " more ids not unique, not listed";
        ReportError(message.c_str(), nullptr, parent);
    }
}

void XmlTools::GetIntIds(TiXmlElement* parent, const String& childName, Array<int>& out)
{
    out.RemoveAll();
    Array<String> ids;
    GetIds(parent, childName, ids);
    for (int i = 0; i < ids.GetQuantity(); ++i)
    {
        const int value = ParseXmlInt(ids[i].GetText());
        // A 0 is accepted only for the exact text "0"; other text that yields 0 is logged and
        // dropped, so out can be shorter than the list of ids.
        if (value == 0 && ids[i] != String("0"))
        {
            Log::Error("id '%s' is not a number", ids[i].GetText());
            continue;
        }
        out.Append(value);
    }
}

bool XmlTools::SetInt(TiXmlElement* element, const String& name, int value)
{
    if (!element)
        return false;
    element->SetAttribute(name.GetText(), std::to_string(value).c_str());
    return true;
}

// A read that can write: a missing attribute is added with the default, so the document then holds
// the value that was returned. For a present attribute the result is whatever ParseXmlInt makes of
// it, and defaultValue plays no part. A null element gives the default and nothing is stored.
// GetFloat, GetString and GetWideString follow the same pattern.
int XmlTools::GetInt(TiXmlElement* element, const String& name, int defaultValue)
{
    if (!element)
        return defaultValue;
    if (const char* value = element->Attribute(name.GetText()))
        return ParseXmlInt(value);
    SetInt(element, name, defaultValue);
    return defaultValue;
}

bool XmlTools::SetFloat(TiXmlElement* element, const String& name, double value)
{
    if (!element)
        return false;
    element->SetAttribute(name.GetText(), FormatXmlDouble(value).c_str());
    return true;
}

double XmlTools::GetFloat(TiXmlElement* element, const String& name, double defaultValue)
{
    if (!element)
        return defaultValue;
    if (const char* value = element->Attribute(name.GetText()))
        return ParseXmlDouble(value);
    SetFloat(element, name, defaultValue);
    return defaultValue;
}

// Takes ASCII only, the same limit that ReadString sets for reading. Other text gives false and
// leaves the attribute as it was.
bool XmlTools::SetString(TiXmlElement* element, const String& name, const String& value)
{
    if (!element || !IsAscii(value.GetText()))
        return false;
    element->SetAttribute(name.GetText(), value.GetText());
    return true;
}

// For text beyond ASCII that is already UTF-8. A malformed value is refused and the old attribute
// value stays.
bool XmlTools::SetUtf8String(TiXmlElement* element, const String& name, const String& value)
{
    if (!element)
        return false;
    const char* text = value.GetText() ? value.GetText() : "";
    // Well-formed when it decodes and encodes again to the same bytes.
    std::u16string wide;
    std::string again;
    if (!Utf8ToWide(wide, text) || !WideToUtf8(again, wide) || again != text)
        return false;
    element->SetAttribute(name.GetText(), text);
    return true;
}

String XmlTools::GetString(TiXmlElement* element, const String& name, const String& defaultValue)
{
    if (!element)
        return defaultValue;
    if (const char* value = element->Attribute(name.GetText()))
        return String(value);
    // A default that SetString refuses is still returned, but it is not stored.
    SetString(element, name, defaultValue);
    return defaultValue;
}

// When the conversion fails, an empty value replaces the old one and the result is false. So false
// does not mean unchanged here, as it does for SetString.
bool XmlTools::SetWideString(TiXmlElement* element, const String& name, const std::u16string& value)
{
    if (!element)
        return false;
    std::string utf8;
    const bool lossless = WideToUtf8(utf8, value);
    element->SetAttribute(name.GetText(), lossless ? utf8.c_str() : "");
    return lossless;
}

std::u16string XmlTools::GetWideString(TiXmlElement* element, const String& name,
                                       const std::u16string& defaultValue)
{
    if (!element)
        return defaultValue;
    if (const char* value = element->Attribute(name.GetText()))
    {
        std::u16string wide;
        Utf8ToWide(wide, value);
        return wide;
    }
    SetWideString(element, name, defaultValue);
    return defaultValue;
}

// Creates the missing steps of path, then returns the child with this name and id or appends a new
// one. The child is looked up as optional, so its absence is not logged, and not as unique, so the
// last of several matches is returned. An empty id matches each child with the name.
TiXmlElement* XmlTools::GetOrCreateElement(TiXmlNode* node, const String& path, const String& childName,
                                           const String& id)
{
    TiXmlElement* element = ResolveOrCreate(node, path);
    if (!element)
        return nullptr;
    if (TiXmlElement* child = GetElementStep(element, childName, id, true, false))
        return child;
    if (childName.GetLength() == 0)
        return nullptr;
    TiXmlElement* child = new TiXmlElement(childName.GetText());
    // The attribute is set even for an empty id. A later Walk then sees an id that differs and
    // moves on, where a missing one would end its search.
    child->SetAttribute("id", id.GetText());
    return element->LinkEndChild(child)->ToElement();
}

// Missing steps of the path are created before the value is written. A null node or a malformed
// path gives a null element, which SetInt answers with false; the other AtPath setters work the
// same way.
bool XmlTools::SetIntAtPath(TiXmlNode* node, const String& path, const String& name, int value)
{
    return SetInt(ResolveOrCreate(node, path), name, value);
}

// Creates both the missing steps and the attribute with its default, so asking for a value can
// change the document. If the path can be neither found nor created, the default comes back and
// nothing is stored.
int XmlTools::GetIntAtPath(TiXmlNode* node, const String& path, const String& name, int defaultValue)
{
    return GetInt(ResolveOrCreate(node, path), name, defaultValue);
}

bool XmlTools::SetFloatAtPath(TiXmlNode* node, const String& path, const String& name, double value)
{
    return SetFloat(ResolveOrCreate(node, path), name, value);
}

double XmlTools::GetFloatAtPath(TiXmlNode* node, const String& path, const String& name, double defaultValue)
{
    return GetFloat(ResolveOrCreate(node, path), name, defaultValue);
}

bool XmlTools::SetStringAtPath(TiXmlNode* node, const String& path, const String& name, const String& value)
{
    return SetString(ResolveOrCreate(node, path), name, value);
}

String XmlTools::GetStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                 const String& defaultValue)
{
    return GetString(ResolveOrCreate(node, path), name, defaultValue);
}

bool XmlTools::SetWideStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                   const std::u16string& value)
{
    return SetWideString(ResolveOrCreate(node, path), name, value);
}

std::u16string XmlTools::GetWideStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                             const std::u16string& defaultValue)
{
    return GetWideString(ResolveOrCreate(node, path), name, defaultValue);
}

// Looks the path up without creating it; a path that leads nowhere means there is nothing to
// remove. The result is true in each case, so it does not tell whether an element was removed.
bool XmlTools::RemoveElementAtPath(TiXmlNode* node, const String& path, const String& childName,
                                   const String& id)
{
    TiXmlNode* element = Resolve(node, path);
    if (!element)
        return true;
    // With several matches GetElementStep gives null and none is removed. RemoveChild deletes the
    // child with all that is below it, so pointers into that branch become invalid.
    if (TiXmlElement* child = GetElementStep(element, childName, id, false, true))
        element->RemoveChild(child);
    return true;
}

// Removes an element the caller already holds, which must be a direct child of the one at path. If
// the path is not found the result is true and child stays where it is. Once removed, child is
// deleted and must not be used again.
bool XmlTools::RemoveChildAtPath(TiXmlNode* node, const String& path, TiXmlElement* child)
{
    TiXmlNode* element = Resolve(node, path);
    if (!element)
        return true;
    // TinyXML asserts on a node that is not a child; test first.
    if (!child || child->Parent() != element)
        return false;
    element->RemoveChild(child);
    return true;
}

} // namespace Fm3
