#pragma once

class TiXmlDocument;
class TiXmlElement;

namespace Fm3
{

// The machine's settings: the parsed "SystemConfig.xml" together with the
// defaults of the application configuration (which options exist and which
// values they may take). It owns the document; the defaults element belongs
// to the application configuration.
//
// The unit registers its creator from a static initialiser, so that the
// application base, below the platform layer, can create it.
class SystemConfig
{
public:
    SystemConfig(TiXmlDocument* document, TiXmlElement* defaults);
    // Deletes the document.
    virtual ~SystemConfig();

    SystemConfig(const SystemConfig&) = delete;
    SystemConfig& operator=(const SystemConfig&) = delete;

    TiXmlDocument* GetDocument() const { return mpDocument; }
    TiXmlElement* GetDefaults() const { return mpDefaults; }

    using Creator = SystemConfig* (*)(TiXmlDocument* document, TiXmlElement* defaults);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new configuration over the document, or null (the document then
    // stays with the caller) when the platform layer is not linked in.
    static SystemConfig* Create(TiXmlDocument* document, TiXmlElement* defaults)
    {
        return creatorFunction ? creatorFunction(document, defaults) : nullptr;
    }

private:
    TiXmlDocument* mpDocument;
    TiXmlElement* mpDefaults;

    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
