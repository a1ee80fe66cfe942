/*
 * Keeps the user's selected settings in an XML document and holds them to the options and values
 * that a separate defaults element allows. The constructor merges the two at once, so later calls
 * can rely on the selection element being there. Getters and setters find an option by its id:
 * selections are read and written in the document, while the lists of allowed values come from the
 * defaults. Changes stay in memory until Save writes the document out.
 */
#include "engine/services/config/SystemConfig.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/xml/XmlFileSaving.h"
#include "engine/foundation/xml/XmlValues.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// The comma expression registers the creator during static initialisation and yields true.
// creatorFunction starts as a constant null, which is set before such dynamic initialisation runs,
// so it can't overwrite the registration.
[[maybe_unused]] const bool registered =
    (SystemConfig::RegisterCreator([](TiXmlDocument* document, TiXmlElement* defaults) -> SystemConfig*
                                   { return new SystemConfig(document, defaults); }),
     true);

const char* const SelectionName = "systemconfig";
const char* const OptionName = "attribute";
const char* const ValueName = "option";
const char* const IdName = "id";
const char* const SelectedName = "selected";

// The first child element of parent whose "id" is id, or null.
TiXmlElement* FindById(TiXmlElement* parent, const char* id)
{
    // Callers pass on absent defaults and missing id attributes unchecked; both end here as "not
    // found".
    if (!parent || !id)
        return nullptr;
    for (TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        const char* childId = child->Attribute(IdName);
        if (childId && std::strcmp(childId, id) == 0)
            return child;
    }
    return nullptr;
}

// The options of the defaults: the elements from the first "attribute" on.
TiXmlElement* FirstDefault(TiXmlElement* defaults)
{
    // Callers walk on from here with an unnamed NextSiblingElement(), so elements of other names
    // after the first "attribute" are visited and counted too.
    return defaults ? defaults->FirstChildElement(OptionName) : nullptr;
}

// The allowed values of a default option: its "option" children that carry
// an id, in their order.
std::vector<TiXmlElement*> AllowedValues(TiXmlElement* option)
{
    std::vector<TiXmlElement*> values;
    if (!option)
        return values;
    for (TiXmlElement* value = option->FirstChildElement(ValueName); value;
         value = value->NextSiblingElement(ValueName))
    {
        if (value->Attribute(IdName))
            values.push_back(value);
    }
    return values;
}

// Compares ids without a null check, which relies on AllowedValues having left out children
// without one.
bool IsAllowed(const std::vector<TiXmlElement*>& values, const char* selected)
{
    if (!selected)
        return false;
    for (TiXmlElement* value : values)
    {
        if (std::strcmp(value->Attribute(IdName), selected) == 0)
            return true;
    }
    return false;
}

// A default option without "selected" gives an empty text, so that SetAttribute gets a string and
// not null.
const char* DefaultValueOf(TiXmlElement* option)
{
    const char* value = option->Attribute(SelectedName);
    return value ? value : "";
}

} // namespace

// The document must not be null: Merge dereferences it straight away to find or make the selection
// element.
SystemConfig::SystemConfig(TiXmlDocument* document, TiXmlElement* defaults)
    : mpDocument(document), mpDefaults(defaults), mpSelection(nullptr)
{
    Merge();
}

SystemConfig::~SystemConfig()
{
    // Deleting the document frees its whole tree, including the element mpSelection points to.
    // mpDefaults belongs to someone else and is left alone.
    delete mpDocument;
}

TiXmlElement* SystemConfig::EnsureSelection()
{
    mpSelection = mpDocument->FirstChildElement(SelectionName);
    // LinkEndChild hands the new element to the document, which deletes it with the rest of the
    // tree.
    if (!mpSelection)
        mpSelection = mpDocument->LinkEndChild(new TiXmlElement(SelectionName))->ToElement();
    return mpSelection;
}

TiXmlElement* SystemConfig::FindSelected(const String& id) const
{
    return FindById(mpSelection, id.GetText());
}

TiXmlElement* SystemConfig::FindDefault(const String& id) const
{
    return FindById(mpDefaults, id.GetText());
}

// Works in two passes: the first goes over the defaults, adding missing options and resetting
// values that aren't allowed; the second goes over the document and drops what the defaults don't
// know. With allowed values 0, 1 and 2 and default 1, a stored 7 becomes 1 and a stored 2 stays.
void SystemConfig::Merge()
{
    EnsureSelection();
    // Without defaults nothing is known about the options: the file's
    // settings are kept rather than dropped.
    if (!mpDefaults)
        return;

    for (TiXmlElement* option = FirstDefault(mpDefaults); option; option = option->NextSiblingElement())
    {
        const char* id = option->Attribute(IdName);
        if (!id)
            continue;
        TiXmlElement* selected = FindById(mpSelection, id);
        if (!selected)
        {
            TiXmlElement added(OptionName);
            added.SetAttribute(IdName, id);
            added.SetAttribute(SelectedName, DefaultValueOf(option));
            // InsertEndChild stores a copy, so the local element may go out of scope.
            mpSelection->InsertEndChild(added);
            continue;
        }
        const std::vector<TiXmlElement*> values = AllowedValues(option);
        // An option that lists no allowed values accepts whatever the document holds.
        if (!values.empty() && !IsAllowed(values, selected->Attribute(SelectedName)))
            selected->SetAttribute(SelectedName, DefaultValueOf(option));
    }

    TiXmlElement* selected = mpSelection->FirstChildElement(OptionName);
    while (selected)
    {
        // The successor is fetched first because RemoveChild deletes the element. One without an
        // id is removed as well, since FindById returns null for a null id.
        TiXmlElement* next = selected->NextSiblingElement(OptionName);
        if (!FindById(mpDefaults, selected->Attribute(IdName)))
            mpSelection->RemoveChild(selected);
        selected = next;
    }
}

bool SystemConfig::Save()
{
    std::string problem;
    // TinyXML keeps the file name in the document's Value(), so this writes to the name the
    // document carries.
    if (SaveXmlFile(*mpDocument, mpDocument->Value(), false, problem))
        return true;
    Log::Error("SystemConfig::Save: could not write %s: %s", mpDocument->Value(), problem.c_str());
    ReportStartupProblem("could not save the settings %s: %s", mpDocument->Value(), problem.c_str());
    return false;
}

int SystemConfig::GetSelectedOptionInt(const String& id)
{
    TiXmlElement* option = FindSelected(id);
    if (!option)
        return -1;
    const char* value = option->Attribute(SelectedName);
    return value ? ParseXmlInt(value) : 0;
}

String SystemConfig::GetSelectedOptionString(const String& id)
{
    TiXmlElement* option = FindSelected(id);
    if (!option)
    {
        Log::Info("GetSelectedOptionString: Attribute not found");
        return String("");
    }
    const char* value = option->Attribute(SelectedName);
    if (!value)
    {
        Log::Info("GetSelectedOptionString: Option not found");
        return String("");
    }
    return String(value);
}

// Fills the caller's string through the other overload, so a missing option or selection leaves it
// empty, and returns that same string.
std::string& SystemConfig::GetSelectedOptionString(const String& id, std::string& value)
{
    value = GetSelectedOptionString(id).GetText();
    return value;
}

void SystemConfig::SetSelectedOptionInt(const String& id, int value)
{
    TiXmlElement* option = FindSelected(id);
    if (!option)
    {
        Log::Warning("SetSelectedOptionInt: element not found");
        return;
    }
    option->SetAttribute(SelectedName, value);
}

void SystemConfig::SetSelectedOptionString(const String& id, const String& value)
{
    TiXmlElement* option = FindSelected(id);
    if (!option)
    {
        Log::Warning("SetSelectedOptionString: XML Element not found");
        return;
    }
    // The value isn't checked against the allowed ones here; a later Merge resets one that isn't
    // listed.
    option->SetAttribute(SelectedName, value.GetText());
}

void SystemConfig::SetSelectedOptionNr(const String& id, int n)
{
    TiXmlElement* option = FindSelected(id);
    const std::vector<TiXmlElement*> values = AllowedValues(FindDefault(id));
    // An option unknown to the defaults has an empty value list, so the upper bound refuses every
    // n for it.
    if (!option || n < 0 || n >= static_cast<int>(values.size()))
    {
        Log::Warning("SetSelectedOptionNr: element or option not found");
        return;
    }
    option->SetAttribute(SelectedName, values[n]->Attribute(IdName));
}

void SystemConfig::SetSelectedOptionNrByIndex(int i, int n)
{
    // Counts i from the first "attribute" of the defaults, not in the document's order, which may
    // differ. Past the end, option becomes null.
    TiXmlElement* option = FirstDefault(mpDefaults);
    for (int k = 0; option && k < i; ++k)
        option = option->NextSiblingElement();
    // With a negative i the loop above doesn't run and option is still the first one, so i has to
    // be tested here.
    const char* id = option && i >= 0 ? option->Attribute(IdName) : nullptr;
    if (!id)
    {
        Log::Warning("SetSelectedOptionNr: element or option not found");
        return;
    }
    SetSelectedOptionNr(String(id), n);
}

// Each allowed value passed over before the match logs a warning: with values 0, 1, 2 and 2
// selected, two lines appear and the result is 2. Without a match the result is the list's size, a
// position SetSelectedOptionNr refuses.
int SystemConfig::GetSelectedOptionNr(const String& id)
{
    const String selected = GetSelectedOptionString(id);
    const std::vector<TiXmlElement*> values = AllowedValues(FindDefault(id));
    for (std::size_t n = 0; n < values.size(); ++n)
    {
        const char* value = values[n]->Attribute(IdName);
        if (std::strcmp(value, selected.GetText()) == 0)
            return static_cast<int>(n);
        Log::Warning("comparing options %s, %s", selected.GetText(), value);
    }
    return static_cast<int>(values.size());
}

Array<String> SystemConfig::GetOptionIds()
{
    Array<String> ids;
    for (TiXmlElement* option = mpSelection->FirstChildElement(); option; option = option->NextSiblingElement())
    {
        if (const char* id = option->Attribute(IdName))
            ids.Append(String(id));
    }
    return ids;
}

Array<String> SystemConfig::GetOptionValues(const String& id)
{
    Array<String> values;
    for (TiXmlElement* value : AllowedValues(FindDefault(id)))
        values.Append(String(value->Attribute(IdName)));
    return values;
}

// Extends the defaults element itself, which this class doesn't own, so everyone holding that
// element sees the new value. The current selection isn't touched.
void SystemConfig::AddOptionValue(const String& id, const String& value)
{
    TiXmlElement* option = FindDefault(id);
    if (!option)
        return;
    TiXmlElement added(ValueName);
    added.SetAttribute(IdName, value.GetText());
    option->InsertEndChild(added);
}

void SystemConfig::ClearOptionValues(const String& id)
{
    TiXmlElement* option = FindDefault(id);
    if (!option)
        return;
    // Asks for the first child again on each turn because RemoveChild has deleted the previous
    // one. Once the list is empty, Merge accepts any value for this option.
    while (TiXmlElement* value = option->FirstChildElement(ValueName))
        option->RemoveChild(value);
}

void SystemConfig::ResetToDefaults()
{
    EnsureSelection();
    for (TiXmlElement* option = FirstDefault(mpDefaults); option; option = option->NextSiblingElement())
    {
        // Options missing from the document are skipped, not added; adding them is left to Merge.
        TiXmlElement* selected = FindById(mpSelection, option->Attribute(IdName));
        if (selected)
            selected->SetAttribute(SelectedName, DefaultValueOf(option));
    }
}

int SystemConfig::GetTextureQuality()
{
    return GetSelectedOptionInt("texturequality");
}

// Replaces the separator inside values only, so ids must not contain it. With a space as
// separator, "800 x 600" is written as "800_x_600", and the text can still be split at spaces.
String SystemConfig::FormatSelection(char separator)
{
    const char replacement = separator == '_' ? '-' : '_';
    const Array<String> ids = GetOptionIds();
    String text("");
    for (int i = 0; i < ids.GetQuantity(); ++i)
    {
        String value = GetSelectedOptionString(ids[i]);
        value.ReplaceChar(separator, replacement);
        if (i > 0)
            text += separator;
        text += ids[i] + String("=") + value;
    }
    return text;
}

} // namespace Fm3
