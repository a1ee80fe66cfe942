#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <concepts>
#include <string>

class TiXmlNode;
class TiXmlElement;

namespace Fm3
{

// Static helpers over TinyXML: elements are found by a path of names and
// ids, attributes are read with defaults that are written back when missing,
// missing elements are created, children are filtered and enumerated, and
// every problem becomes one error line naming the element's place in its
// document. Nothing throws.
//
// A path is an array name0, id0, name1, id1, ... (an empty id matches any
// element of that name). Its text form is the steps separated by commas,
// each a name optionally followed by its id in parentheses: "a(2),b".
class XmlTools
{
public:
    XmlTools() = delete;

    // Logs "Error: <message>", then ` "<attribute>"` when an attribute is
    // given, then for an element " in " and its path (<name id="x">...),
    // ` document "<file>"` when it belongs to a document and " line <n>".
    static void ReportError(const char* message, const char* attributeName, const TiXmlNode* element);

    // The text form of a path; "invalid path" for an odd number of entries.
    static String PathToString(const Array<String>& path);

    // Walks the path below start. Without the unique flag the last of several
    // candidates wins; with it a second candidate fails. A missing element
    // is logged unless optional. An empty path gives start itself (null when
    // start is not an element).
    static TiXmlElement* GetElement(TiXmlNode* start, const Array<String>& path, bool optional, bool unique);
    // The text form; not optional, unique.
    static TiXmlElement* GetElement(TiXmlNode* start, const String& path);
    // One step. The flags must be real bools, so that string arguments pick
    // the two-step form below.
    template <std::same_as<bool> Flag>
    static TiXmlElement* GetElement(TiXmlNode* start, const String& name0, const String& id0, Flag optional,
                                    Flag unique)
    {
        return GetElementStep(start, name0, id0, optional, unique);
    }
    // Several steps; not optional, unique.
    static TiXmlElement* GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                    const String& name1, const String& id1);
    static TiXmlElement* GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                    const String& name1, const String& id1, const String& name2);
    static TiXmlElement* GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                    const String& name1, const String& id1, const String& name2,
                                    const String& id2);
    static TiXmlElement* GetElement(TiXmlNode* start, const String& name0, const String& id0,
                                    const String& name1, const String& id1, const String& name2,
                                    const String& id2, const String& name3, const String& id3);

    // The sub-elements named subName of every child named childName whose
    // listed attributes match: a missing or empty attribute matches anything,
    // otherwise its value in lower case must begin the filter value in lower
    // case. The result replaces out.
    static void GetFilteredElements(Array<TiXmlElement*>& out, TiXmlElement* parent, const String& childName,
                                    const String& subName, const Array<String>& attributes,
                                    const Array<String>& values);
    // The matching children themselves, each read through an
    // XmlAttributeReader (case kept; every other attribute is reported).
    static void GetFilteredElements(Array<TiXmlElement*>& out, TiXmlElement* parent, const String& childName,
                                    const Array<String>& attributes, const Array<String>& values);

    // The "id" of every child of parent (all children must be named
    // childName); duplicates are reported and kept. The result replaces out.
    static void GetIds(TiXmlElement* parent, const String& childName, Array<String>& out);
    // As GetIds, converted to integers; ids that are not numbers are left out.
    static void GetIntIds(TiXmlElement* parent, const String& childName, Array<int>& out);

    // Attribute access. The Get forms write the default into the element
    // when the attribute is missing.
    static bool SetInt(TiXmlElement* element, const String& name, int value);
    static int GetInt(TiXmlElement* element, const String& name, int defaultValue);
    // Written with three decimals.
    static bool SetFloat(TiXmlElement* element, const String& name, double value);
    static double GetFloat(TiXmlElement* element, const String& name, double defaultValue);
    // ASCII only: a non-ASCII value is not written (false).
    static bool SetString(TiXmlElement* element, const String& name, const String& value);
    static String GetString(TiXmlElement* element, const String& name, const String& defaultValue);
    // Any text in UTF-8 (names of players, which may hold any letter); a
    // value that is not well-formed UTF-8 is not written (false).
    static bool SetUtf8String(TiXmlElement* element, const String& name, const String& value);
    // Stored as UTF-8. A text that cannot be converted without loss is
    // written as an empty value and gives false.
    static bool SetWideString(TiXmlElement* element, const String& name, const std::u16string& value);
    static std::u16string GetWideString(TiXmlElement* element, const String& name,
                                        const std::u16string& defaultValue);

    // The child (name, id) of the element at path below node; the missing
    // steps of the path and the child are created. An empty path means node.
    static TiXmlElement* GetOrCreateElement(TiXmlNode* node, const String& path, const String& childName,
                                            const String& id);

    // The plain forms on the element at path below node, whose missing steps
    // are created first. An empty path means node itself.
    static bool SetIntAtPath(TiXmlNode* node, const String& path, const String& name, int value);
    static int GetIntAtPath(TiXmlNode* node, const String& path, const String& name, int defaultValue);
    static bool SetFloatAtPath(TiXmlNode* node, const String& path, const String& name, double value);
    static double GetFloatAtPath(TiXmlNode* node, const String& path, const String& name,
                                 double defaultValue);
    static bool SetStringAtPath(TiXmlNode* node, const String& path, const String& name, const String& value);
    static String GetStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                  const String& defaultValue);
    static bool SetWideStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                    const std::u16string& value);
    static std::u16string GetWideStringAtPath(TiXmlNode* node, const String& path, const String& name,
                                              const std::u16string& defaultValue);

    // Removes and deletes the child (name, id) of the element at path; true
    // also when nothing was found.
    static bool RemoveElementAtPath(TiXmlNode* node, const String& path, const String& childName,
                                    const String& id);
    // Removes and deletes child from the element at path; false only when it
    // is not a child of that element.
    static bool RemoveChildAtPath(TiXmlNode* node, const String& path, TiXmlElement* child);

private:
    static TiXmlElement* GetElementStep(TiXmlNode* start, const String& name0, const String& id0,
                                        bool optional, bool unique);
};

} // namespace Fm3
