#pragma once

class TiXmlDocument;
class TiXmlElement;

// The edition's content from the application's configuration document. It
// owns the document; its element "systemconfig" holds the options of the
// machine's settings with their values and defaults.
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
    TiXmlDocument* GetDocument() const { return mpDocument; }

private:
    TiXmlDocument* mpDocument;
    TiXmlElement* mpSystemConfigDefaults;
};
