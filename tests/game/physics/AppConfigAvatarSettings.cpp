/*
 * Fills the avatar settings from one edition's element in an XML document, and builds such
 * documents for tests. Both directions follow the same path of editions, edition and avatar, so
 * what MakeAppConfig returns can be handed straight to Read. Leaving out an attribute there is how
 * a test gets an incomplete element.
 */
#include "game/physics/AppConfigAvatarSettings.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/foundation/xml/XmlTools.h"

#include <tinyxml.h>

#include <climits>

// A missing element returns before any field is touched. Other errors are reported only after all
// six reads, so fields may have changed although the result is false.
bool AppConfigAvatarSettings::Read(TiXmlDocument& document, const Fm3::String& edition)
{
    TiXmlElement* avatar =
        Fm3::XmlTools::GetElement(document.RootElement(), Fm3::String("editions"), Fm3::String(),
                                  Fm3::String("edition"), edition, Fm3::String("avatar"));
    if (!avatar)
        return false;
    Fm3::XmlAttributeReader reader(avatar);
    // The full int range sets no limit, so zero and negative counts are within range.
    reader.ReadInt(&dressCount, Fm3::String("dressCount"), true, INT_MIN, INT_MAX);
    reader.ReadString(&dressName, Fm3::String("dressName"), false);
    reader.ReadInt(&skiCount, Fm3::String("skiCount"), true, INT_MIN, INT_MAX);
    reader.ReadString(&skiName, Fm3::String("skiName"), false);
    reader.ReadString(&shirtName, Fm3::String("shirtName"), false);
    reader.ReadString(&helmetName, Fm3::String("helmetName"), false);
    // The check answers for the reads before it; what it finds itself shows
    // in the next call.
    reader.CheckForErrors();
    return !reader.CheckForErrors();
}

std::unique_ptr<TiXmlDocument> MakeAppConfig(const char* edition,
                                             const std::vector<std::pair<std::string, std::string>>& avatar)
{
    auto document = std::make_unique<TiXmlDocument>("AppConfig.xml");
    // LinkEndChild hands the new element to the document, which frees it with the rest of the
    // tree.
    TiXmlNode* root = document->LinkEndChild(new TiXmlElement("appconfig"));
    TiXmlElement* element =
        Fm3::XmlTools::GetOrCreateElement(root, Fm3::String(), Fm3::String("editions"), Fm3::String());
    element = Fm3::XmlTools::GetOrCreateElement(element, Fm3::String(), Fm3::String("edition"),
                                                Fm3::String(edition));
    element = element->LinkEndChild(new TiXmlElement("avatar"))->ToElement();
    for (const auto& [name, value] : avatar)
        Fm3::XmlTools::SetString(element, Fm3::String(name.c_str()), Fm3::String(value.c_str()));
    return document;
}
