#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace Fm3
{

// The machine's settings: the parsed "SystemConfig.xml" together with the
// defaults of the application configuration (which options exist and which
// values they may take). The file holds a root "systemconfig" with one
// element "attribute" per option ("id", "selected"); the defaults hold one
// "attribute" per option ("id", "selected" as the default) with one child
// "option" ("id") per allowed value. It owns the document; the defaults
// element belongs to the application configuration.
//
// The unit registers its creator from a static initialiser, so that the
// application can make one without knowing the class.
class SystemConfig
{
public:
    // Merges the document with the defaults at once.
    SystemConfig(TiXmlDocument* document, TiXmlElement* defaults);
    // Deletes the document.
    virtual ~SystemConfig();

    SystemConfig(const SystemConfig&) = delete;
    SystemConfig& operator=(const SystemConfig&) = delete;

    TiXmlDocument* GetDocument() const { return mpDocument; }
    TiXmlElement* GetDefaults() const { return mpDefaults; }

    // Makes the document carry exactly the options of the defaults, with
    // valid values, in the file's order; options new to the file are
    // appended in the order of the defaults. Without defaults the document
    // stays as it is.
    void Merge();
    // Writes the document to its file; false when it cannot be written.
    bool Save();

    // The selected value as a number: -1 when the option is missing, 0 when
    // it has no selection.
    int GetSelectedOptionInt(const String& id);
    // The selected value; empty (with an information line) when the option
    // or its selection is missing.
    String GetSelectedOptionString(const String& id);
    std::string& GetSelectedOptionString(const String& id, std::string& value);
    // Set the selection of an existing option; a missing one is logged.
    void SetSelectedOptionInt(const String& id, int value);
    void SetSelectedOptionString(const String& id, const String& value);
    // Selects the n-th allowed value of the option.
    void SetSelectedOptionNr(const String& id, int n);
    // Selects the n-th allowed value of the i-th option of the defaults.
    void SetSelectedOptionNrByIndex(int i, int n);
    // The position of the selected value among the allowed ones; their
    // number when it is none of them.
    int GetSelectedOptionNr(const String& id);
    // The options of the file, in its order.
    Array<String> GetOptionIds();
    // The allowed values of the option; none when it is unknown.
    Array<String> GetOptionValues(const String& id);
    void AddOptionValue(const String& id, const String& value);
    void ClearOptionValues(const String& id);
    // Every option of the file takes its default value.
    void ResetToDefaults();
    int GetTextureQuality();
    // "id=value" of every option, in the file's order, joined by separator;
    // a separator inside a value becomes '_' ('-' when the separator is '_').
    String FormatSelection(char separator);

    using Creator = SystemConfig* (*)(TiXmlDocument* document, TiXmlElement* defaults);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new configuration over the document, or null (the document then
    // stays with the caller) when no creator is registered.
    static SystemConfig* Create(TiXmlDocument* document, TiXmlElement* defaults)
    {
        return creatorFunction ? creatorFunction(document, defaults) : nullptr;
    }

private:
    // The "systemconfig" element, made when the document has none.
    TiXmlElement* EnsureSelection();
    // The file's element of the option, or null.
    TiXmlElement* FindSelected(const String& id) const;
    // The defaults' element of the option, or null.
    TiXmlElement* FindDefault(const String& id) const;

    TiXmlDocument* mpDocument;
    TiXmlElement* mpDefaults;
    TiXmlElement* mpSelection;

    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
