/*
 * Keeps the profiles in an XML document it owns and answers each question by walking the elements
 * under the root. Load must come first: without a root the lookups find nothing and Add and the
 * active-name setter fail. Changes stay in memory until Save writes them out. A missing profile or
 * setting gives a default, not an error.
 */
#include "game/app/ProfileStoreStandIn.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/system/System.h"

#include <tinyxml.h>

namespace
{

constexpr float DefaultVolume = 0.8f;

// One row per key: a nonzero keyId is used, and otherwise the character stands for the key.
struct KeyDefault
{
    const char* attribute;
    int keyId; // engine key id, or 0 for a character
    char16_t character;
};

// In the order of ProfileStore::Key.
constexpr KeyDefault KeyDefaults[] = {
    {"left", 14, 0},  {"right", 12, 0},    {"accel", 13, 0},  {"break", 15, 0},  {"jump", 37, 0},
    {"carve", 23, 0}, {"camera", 0, u'C'}, {"next", 0, u'N'}, {"prev", 0, u'P'},
};

} // namespace

ProfileStoreStandIn::~ProfileStoreStandIn()
{
    delete mpDocument;
}

// Takes ownership of the document and deletes the one held, so the caller must not pass the held
// one again. Only a null document gives false, since a document without a root gets an empty
// "profiles" element.
bool ProfileStoreStandIn::Load(TiXmlDocument* document)
{
    delete mpDocument;
    mpDocument = document;
    mpRoot = document ? document->RootElement() : nullptr;
    if (document && !mpRoot)
    {
        document->LinkEndChild(new TiXmlElement("profiles"));
        mpRoot = document->RootElement();
    }
    return mpRoot != nullptr;
}

bool ProfileStoreStandIn::Save()
{
    if (!mpDocument)
        return false;
    // The document's value is its file name in TinyXML, and SaveFile without arguments writes to
    // that name.
    Fm3::Log::Info("ProfileConfig::Save, file=%s", mpDocument->Value());
    return mpDocument->SaveFile();
}

int ProfileStoreStandIn::GetCount()
{
    int count = 0;
    for (TiXmlElement* e = mpRoot ? mpRoot->FirstChildElement("profile") : nullptr; e;
         e = e->NextSiblingElement("profile"))
    {
        // A profile without an "id" cannot be found by name, so it is not counted either.
        if (e->Attribute("id"))
            ++count;
    }
    return count;
}

// The first match wins when two profiles carry the same id; the pointer belongs to the document.
TiXmlElement* ProfileStoreStandIn::Find(const Fm3::String& name)
{
    for (TiXmlElement* e = mpRoot ? mpRoot->FirstChildElement("profile") : nullptr; e;
         e = e->NextSiblingElement("profile"))
    {
        const char* id = e->Attribute("id");
        if (id && name == Fm3::String(id))
            return e;
    }
    return nullptr;
}

bool ProfileStoreStandIn::Has(const Fm3::String& name)
{
    return Find(name) != nullptr;
}

bool ProfileStoreStandIn::Add(const Fm3::String& name)
{
    if (!mpRoot)
        return false;
    if (Find(name))
    {
        Fm3::Log::Error("could not add profile, profile with name '%s' already exists", name.GetText());
        return false;
    }
    auto* element = new TiXmlElement("profile");
    element->SetAttribute("id", name.GetText());
    mpRoot->LinkEndChild(element);
    return true;
}

// A missing name is written into the document as "Player", so this getter can change what the next
// Save stores. It does not create a profile of that name.
Fm3::String ProfileStoreStandIn::GetActiveProfileName()
{
    const char* active = mpRoot ? mpRoot->Attribute("active") : nullptr;
    if (!active)
    {
        if (mpRoot)
            mpRoot->SetAttribute("active", "Player");
        return Fm3::String("Player");
    }
    return Fm3::String(active);
}

bool ProfileStoreStandIn::SetActiveProfileName(const Fm3::String& name)
{
    if (!mpRoot)
        return false;
    mpRoot->SetAttribute("active", name.GetText());
    return true;
}

float ProfileStoreStandIn::GetGlobalVolume(const Fm3::String& name)
{
    TiXmlElement* profile = Find(name);
    TiXmlElement* sound = profile ? profile->FirstChildElement("sound") : nullptr;
    double volume = DefaultVolume;
    // A missing or non-numeric attribute leaves the default in place; a number is taken without a
    // range check.
    if (sound)
        sound->QueryDoubleAttribute("global", &volume);
    return static_cast<float>(volume);
}

int ProfileStoreStandIn::GetKey(const Fm3::String& name, Key key)
{
    // The key indexes the table directly, so the table must keep the order and length of the
    // enumeration.
    const KeyDefault& entry = KeyDefaults[key];
    TiXmlElement* profile = Find(name);
    TiXmlElement* keyboard = profile ? profile->FirstChildElement("keyboard") : nullptr;
    int code = 0;
    // Even a stored 0 is returned as it is; only a missing or unreadable binding falls through to
    // the default.
    if (keyboard && keyboard->QueryIntAttribute(entry.attribute, &code) == TIXML_SUCCESS)
        return code;
    Fm3::System* system = Fm3::System::Current();
    if (!system)
        return 0;
    // For example "left" goes by key id 14, while "camera" has id 0 and asks for the scan code of
    // 'C'.
    return entry.keyId ? system->GetScanCode(0, entry.keyId) : system->ScanCodeFromChar(entry.character);
}

std::u16string ProfileStoreStandIn::GetNickname(const Fm3::String& name)
{
    TiXmlElement* profile = Find(name);
    TiXmlElement* player = profile ? profile->FirstChildElement("player") : nullptr;
    const char* nickname = player ? player->Attribute("nickname") : nullptr;
    std::u16string wide;
    if (nickname)
        Fm3::Utf8ToWide(wide, nickname);
    return wide;
}
