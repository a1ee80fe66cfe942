#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/app/GuiElementReplacement.h"
#include "engine/runtime/app/ReplacementPair.h"

class TiXmlDocument;
class TiXmlElement;

namespace Fm3
{
class ParameterList;
class XmlAttributeReader;
} // namespace Fm3

// The edition's content from the application's configuration document. It
// owns the document; its element "systemconfig" holds the options of the
// machine's settings with their values and defaults, its element
// "dialogreplacements" the texts, dialogs and scene models each edition
// replaces. The running edition is the context's parameter "edition".
class ApplicationConfig
{
public:
    // Takes the document (null allowed: no content).
    explicit ApplicationConfig(TiXmlDocument* document);
    virtual ~ApplicationConfig();

    ApplicationConfig(const ApplicationConfig&) = delete;
    ApplicationConfig& operator=(const ApplicationConfig&) = delete;

    // The first "systemconfig" element under the document's root, or null.
    virtual TiXmlElement* GetSystemConfigDefaults() const;
    // Keeps the application's parameters (not owned); false, and nothing
    // kept, for null.
    virtual bool SetAppContext(Fm3::ParameterList* context);
    // The entries named kind ("string" or "dialog") of every replacement
    // group that serves the running edition, in document order. An entry
    // whose attributes have a problem is reported and still taken.
    virtual Fm3::Array<Fm3::ReplacementPair> GetReplacementPairs(const Fm3::String& kind);
    // The "element" entries of those groups; an entry whose attributes have a
    // problem is reported and left out.
    virtual Fm3::Array<Fm3::GuiElementReplacement> GetElementReplacements();

    TiXmlDocument* GetDocument() const { return mpDocument; }
    // The document's first element, or null.
    TiXmlElement* GetRoot() const { return mpRoot; }
    // Null until SetAppContext.
    Fm3::ParameterList* GetAppContext() const { return mpContext; }

protected:
    // The context's "edition"; empty without a context or that parameter.
    Fm3::String GetEditionName() const;
    // The reader's check after the last read: true when a read failed or an
    // attribute was left unread (reported once). The reader's own check
    // answers false on the call that finds an unread attribute.
    static bool HasAttributeProblems(Fm3::XmlAttributeReader& reader);

    TiXmlDocument* mpDocument;
    TiXmlElement* mpRoot;
    Fm3::ParameterList* mpContext;

private:
    // The entries named kind of the groups serving the running edition.
    Fm3::Array<TiXmlElement*> GetReplacementEntries(const Fm3::String& kind);
};
