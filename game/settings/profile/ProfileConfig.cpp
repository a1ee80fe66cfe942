/*
 * Holds the players' profiles over one XML document and keeps their settings as attributes of
 * named sections inside each profile's element. Load takes over the document and makes a Profile
 * for each element with an id through the factory methods; Add and Remove keep the profile array
 * and the XML tree in step, and Save writes the tree to its file. The settings accessors work on
 * the Profile passed in and share the helpers at the top, which create a missing section on the
 * way. Setters change the tree only, so a change outlasts the run only after Save.
 */
#include "game/settings/profile/ProfileConfig.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/xml/XmlFileSaving.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/foundation/xml/XmlValues.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/Profile.h"

#include <tinyxml.h>

#include <ctime>
#include <numbers>
#include <string>

using Fm3::String;
using Fm3::XmlTools;

namespace
{

// Shared by the volume getters and ResetSoundSettings, so that a reset gives the same volumes as a
// profile with none stored.
constexpr double DefaultVolume = 0.8;

// Engine key ids of the System's key table.
constexpr int KeyIdRight = 12;
constexpr int KeyIdUp = 13;
constexpr int KeyIdLeft = 14;
constexpr int KeyIdDown = 15;
constexpr int KeyIdRightControl = 23;
constexpr int KeyIdSpace = 37;

// The profile's child element of that name (the first one), created when
// missing; null without a profile element.
TiXmlElement* Section(Profile* profile, const char* name)
{
    // Getters come through here too, so merely reading a setting can add an empty section to the
    // tree.
    TiXmlElement* element = profile ? profile->GetElement() : nullptr;
    if (!element)
        return nullptr;
    if (TiXmlElement* child = element->FirstChildElement(name))
        return child;
    // The tree owns the new element from here on. LinkEndChild returns it as a plain node, hence
    // ToElement.
    return element->LinkEndChild(new TiXmlElement(name))->ToElement();
}

// Serves the getters with a fixed default; those whose default takes work go through
// GetIntSettingOr.
int GetIntSetting(Profile* profile, const char* section, const char* name, int defaultValue)
{
    return XmlTools::GetInt(Section(profile, section), String(name), defaultValue);
}

bool SetIntSetting(Profile* profile, const char* section, const char* name, int value)
{
    return XmlTools::SetInt(Section(profile, section), String(name), value);
}

float GetFloatSetting(Profile* profile, const char* section, const char* name, double defaultValue)
{
    return static_cast<float>(XmlTools::GetFloat(Section(profile, section), String(name), defaultValue));
}

bool SetFloatSetting(Profile* profile, const char* section, const char* name, float value)
{
    return XmlTools::SetFloat(Section(profile, section), String(name), value);
}

std::u16string GetWideSetting(Profile* profile, const char* section, const char* name)
{
    // A missing text reads as an empty string, so callers cannot tell it from a stored empty one.
    return XmlTools::GetWideString(Section(profile, section), String(name), std::u16string());
}

bool SetWideSetting(Profile* profile, const char* section, const char* name, const std::u16string& value)
{
    return XmlTools::SetWideString(Section(profile, section), String(name), value);
}

// An integer whose default is only worked out when the attribute is
// missing (it costs a look at the edition or a random number).
template <typename MakeDefault>
int GetIntSettingOr(Profile* profile, const char* section, const char* name, MakeDefault makeDefault)
{
    TiXmlElement* element = Section(profile, section);
    // Without a profile element there is nowhere to keep a value, so a random default may differ
    // from one call to the next.
    if (!element)
        return makeDefault();
    // The attribute is there, so the 0 is only a filler and makeDefault is not run.
    if (element->Attribute(name))
        return XmlTools::GetInt(element, String(name), 0);
    return XmlTools::GetInt(element, String(name), makeDefault());
}

// The float counterpart of GetIntSettingOr, used for the hues. The default is worked out as a
// double and narrowed on return.
template <typename MakeDefault>
float GetFloatSettingOr(Profile* profile, const char* section, const char* name, MakeDefault makeDefault)
{
    TiXmlElement* element = Section(profile, section);
    if (!element)
        return static_cast<float>(makeDefault());
    if (element->Attribute(name))
        return static_cast<float>(XmlTools::GetFloat(element, String(name), 0.0));
    return static_cast<float>(XmlTools::GetFloat(element, String(name), makeDefault()));
}

// Seeds the random defaults. Two calls within the same second give the same seed.
std::uint32_t TimeSeconds()
{
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// A random index in [0, count); 0 for an empty range.
int RandomIndex(std::uint32_t seed, int count)
{
    // A count of 0 would divide by zero below, and a negative one would turn into a huge unsigned
    // number.
    if (count <= 0)
        return 0;
    Fm3::RandomGenerator random(seed);
    // The remainder keeps the index below the count: 17 with a count of 5 gives 2.
    return static_cast<int>(random.NextUInt32() % static_cast<std::uint32_t>(count));
}

// A random angle in [0, 2 pi).
double RandomHue(std::uint32_t seed)
{
    Fm3::RandomGenerator random(seed);
    // Dividing by 2 to the power of 32 keeps the fraction below 1: the number 2147483648 gives 0.5
    // and so the angle pi.
    return static_cast<double>(random.NextUInt32()) / 4294967296.0 * 2.0 * std::numbers::pi;
}

// The running edition's avatar: the dress and ski counts and the names of
// the extra dress and ski (empty when it names none). False without one.
bool GetEditionAvatar(int& dressCount, String& dressName, int& skiCount, String& skiName)
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    // Each link of the chain may be absent, and the cast gives null when the application's
    // configuration is not an AppConfig. All these cases end in false.
    auto* config = application ? dynamic_cast<AppConfig*>(application->GetAppConfig()) : nullptr;
    // GetAvatar fills these two as well, but the style defaults have no use for them.
    String shirtName;
    String helmetName;
    return config && config->GetAvatar(dressCount, dressName, skiCount, skiName, shirtName, helmetName);
}

// The default style: the extra item (index = count) when the edition names
// one, else a random one of the count.
int DefaultStyle(bool dress)
{
    int dressCount = 0;
    int skiCount = 0;
    String dressName;
    String skiName;
    // Without an edition avatar there is no count to choose from, so the style is 0 for dress and
    // ski alike.
    if (!GetEditionAvatar(dressCount, dressName, skiCount, skiName))
        return 0;
    const int count = dress ? dressCount : skiCount;
    const String& extra = dress ? dressName : skiName;
    // The random pick stays below the count, which leaves the count itself free for the extra
    // item: with 4 styles, 0 to 3 are random picks and 4 is the extra one.
    if (extra.GetLength() > 0)
        return count;
    return RandomIndex(TimeSeconds(), count);
}

// Without a current System there is no key table to ask, and the code is 0. ScanCodeOfChar does
// the same.
int ScanCodeOfKey(int keyId)
{
    Fm3::System* system = Fm3::System::Current();
    return system ? system->GetScanCode(0, keyId) : 0;
}

int ScanCodeOfChar(char16_t character)
{
    Fm3::System* system = Fm3::System::Current();
    return system ? system->ScanCodeFromChar(character) : 0;
}

// A binding: its attribute and its default (an engine key id, or a
// character when the id is 0).
struct KeyBinding
{
    const char* name;
    int keyId;
    char16_t character;
};

// The names are attributes of the "keyboard" section and so part of the file format: after a
// renaming, the keys that players have stored would no longer be found.
constexpr KeyBinding BindingLeft{"left", KeyIdLeft, 0};
constexpr KeyBinding BindingRight{"right", KeyIdRight, 0};
constexpr KeyBinding BindingAccel{"accel", KeyIdUp, 0};
constexpr KeyBinding BindingBreak{"break", KeyIdDown, 0};
constexpr KeyBinding BindingJump{"jump", KeyIdSpace, 0};
constexpr KeyBinding BindingCarve{"carve", KeyIdRightControl, 0};
constexpr KeyBinding BindingCamera{"camera", 0, u'C'};
constexpr KeyBinding BindingNext{"next", 0, u'N'};
constexpr KeyBinding BindingPrev{"prev", 0, u'P'};

// Asks the System at each call instead of keeping the code, so the answer fits the System that is
// current at that moment.
int DefaultKey(const KeyBinding& binding)
{
    return binding.keyId ? ScanCodeOfKey(binding.keyId) : ScanCodeOfChar(binding.character);
}

int GetKey(Profile* profile, const KeyBinding& binding)
{
    // A stored key is returned without asking the System; the lambda runs only when there is none.
    return GetIntSettingOr(profile, "keyboard", binding.name, [&] { return DefaultKey(binding); });
}

bool SetKey(Profile* profile, const KeyBinding& binding, int code)
{
    // The code is stored as given. Nothing here compares it with the other bindings, so two of
    // them may hold the same key.
    return SetIntSetting(profile, "keyboard", binding.name, code);
}

// The integer value of an attribute without writing anything; false when
// it is missing.
bool ReadIntAttribute(const TiXmlElement* element, const char* name, int& value)
{
    const char* text = element->Attribute(name);
    // The caller's value stays untouched in this case.
    if (!text)
        return false;
    value = Fm3::ParseXmlInt(text);
    return true;
}

// Both attributes must be present: a race without "weather" matches no search, not even one for
// weather 0.
bool IsTrainingRace(const TiXmlElement* element, int trackId, int weather)
{
    int track = 0;
    int weatherOf = 0;
    return ReadIntAttribute(element, "trackid", track) && ReadIntAttribute(element, "weather", weatherOf) &&
           track == trackId && weatherOf == weather;
}

// Gives the first match in document order. A null list gives null, so the result of ChildOf can be
// passed straight in.
TiXmlElement* FindTrainingRace(TiXmlElement* list, int trackId, int weather)
{
    for (TiXmlElement* race = list ? list->FirstChildElement("trainingrace") : nullptr; race;
         race = race->NextSiblingElement("trainingrace"))
    {
        if (IsTrainingRace(race, trackId, weather))
            return race;
    }
    return nullptr;
}

// Unlike Section, this does not create the child, so a mere lookup leaves the tree unchanged.
TiXmlElement* ChildOf(Profile* profile, const char* name)
{
    TiXmlElement* element = profile ? profile->GetElement() : nullptr;
    return element ? element->FirstChildElement(name) : nullptr;
}

// The digest is kept in an XML attribute, so its raw bytes have to become text first.
String DigestToHex(const unsigned char digest[16])
{
    Fm3::ByteArray bytes;
    bytes.Assign(digest, 16);
    String hex;
    Fm3::BytesToHex(hex, bytes);
    return hex;
}

// Both password digests are made from these bytes. If the conversion gave other bytes for a
// password, its stored digests would no longer match.
std::string PasswordBytes(const std::u16string& password)
{
    std::string bytes;
    // A surrogate unit becomes '?' and the rest is kept: the digest is of
    // what the conversion gives, lossless or not.
    Fm3::WideToUtf8(bytes, password);
    return bytes;
}

} // namespace

// Until Load supplies a document there is no root either: Add returns null and Save returns false.
ProfileConfig::ProfileConfig() : mpDocument(nullptr), mpRoot(nullptr), mProfiles(8, 8)
{
}

// The profiles go first because they point at elements of the document, which is owned here too
// and goes last.
ProfileConfig::~ProfileConfig()
{
    for (int i = 0; i < mProfiles.GetQuantity(); ++i)
        delete mProfiles[i];
    mProfiles.RemoveAll();
    delete mpDocument;
}

// Takes ownership of the document and drops the earlier profiles, so pointers to them are invalid
// afterwards. A null document leaves the list empty and gives false.
bool ProfileConfig::Load(TiXmlDocument* document)
{
    for (int i = 0; i < mProfiles.GetQuantity(); ++i)
        delete mProfiles[i];
    mProfiles.RemoveAll();
    // Loading the current document again must not delete it; its profiles are just made anew.
    if (document != mpDocument)
        delete mpDocument;
    mpDocument = document;
    mpRoot = nullptr;
    if (!document)
        return false;
    mpRoot = document->RootElement();
    // A document without a root gets one here, so that Add has something to link new profiles to.
    if (!mpRoot)
        mpRoot = document->LinkEndChild(new TiXmlElement("profiles"))->ToElement();

    Fm3::Array<String> ids;
    XmlTools::GetIds(mpRoot, String("profile"), ids);
    // GetIds gives one id per "profile" child that has one, in order.
    int next = 0;
    // Elements and ids are walked in step. An element without an id is passed over without using
    // one up; otherwise the profiles after it would get their neighbours' names.
    for (TiXmlElement* element = mpRoot->FirstChildElement("profile"); element && next < ids.GetQuantity();
         element = element->NextSiblingElement("profile"))
    {
        if (!element->Attribute("id"))
            continue;
        if (Profile* profile = CreateLoadedProfile(element, ids[next]))
            mProfiles.Append(profile);
        // Advances even when no profile was made, since this element's id is used up in either
        // case.
        ++next;
    }
    return true;
}

bool ProfileConfig::Save()
{
    if (!mpDocument)
        return false;
    // In TinyXML a document's value is its file name, so the profiles go back to the file the
    // document is named after.
    const char* file = mpDocument->Value();
    Fm3::Log::Info("ProfileConfig::Save, file=%s", file);
    // Readable by its owner only: the file holds the password digests.
    std::string problem;
    // A document without a file name counts as a failed save too, with an empty problem text.
    if (file && Fm3::SaveXmlFile(*mpDocument, file, true, problem))
        return true;
    Fm3::Log::Error("ProfileConfig::Save, could not save file=%s: %s", file ? file : "", problem.c_str());
    Fm3::ReportStartupProblem("could not save the player profiles %s: %s", file ? file : "", problem.c_str());
    return false;
}

// Clamps the index instead of failing: with 3 profiles, -1 gives the first and 7 the last. Null
// means that the list is empty, so callers must still check for it.
Profile* ProfileConfig::GetAt(int index)
{
    const int count = mProfiles.GetQuantity();
    if (count == 0)
        return nullptr;
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    return mProfiles[index];
}

// Add refuses a name that is taken, but a loaded document may repeat an id; then the first profile
// in document order is found.
Profile* ProfileConfig::Find(const String& name)
{
    for (int i = 0; i < mProfiles.GetQuantity(); ++i)
    {
        if (mProfiles[i]->GetName() == name)
            return mProfiles[i];
    }
    return nullptr;
}

// Element and profile are linked and listed only once both exist, so a failed creation changes
// neither the tree nor the list. Without a loaded document the result is null as well.
Profile* ProfileConfig::Add(const String& name)
{
    if (!mpRoot)
        return nullptr;
    if (Find(name))
    {
        Fm3::Log::Error("could not add profile, profile with name '%s' already exists", name.GetText());
        return nullptr;
    }
    auto* element = new TiXmlElement("profile");
    // TinyXML needs a real string here, so a name without text becomes an empty id.
    element->SetAttribute("id", name.GetText() ? name.GetText() : "");
    Profile* profile = CreateNewProfile(element, name);
    if (!profile)
    {
        // The element is not linked yet, so no document would free it.
        delete element;
        Fm3::Log::Error("creation of profile '%s' failed", name.GetText());
        return nullptr;
    }
    mpRoot->LinkEndChild(element);
    mProfiles.Append(profile);
    return profile;
}

// Frees both the profile and its element, so pointers to either must not be used afterwards. The
// root's "active" name stays as it is.
void ProfileConfig::Remove(const String& name)
{
    for (int i = 0; i < mProfiles.GetQuantity(); ++i)
    {
        Profile* profile = mProfiles[i];
        if (profile->GetName() != name)
            continue;
        TiXmlElement* element = profile->GetElement();
        // RemoveChild frees the element, which leaves the profile with a dangling pointer until it
        // is deleted below.
        if (element && element->Parent())
            element->Parent()->RemoveChild(element);
        mProfiles.Remove(i);
        delete profile;
        // The array has shifted by now, so the loop must not go on with the old index.
        return;
    }
    Fm3::Log::Error("could not remove not existing profile '%s'", name.GetText());
}

int ProfileConfig::GetCount()
{
    return mProfiles.GetQuantity();
}

// Gives a name, not a profile: it is not looked up in the list, so Find may return null for it,
// also for the default "Player".
String ProfileConfig::GetActiveProfileName()
{
    return XmlTools::GetString(mpRoot, String("active"), String("Player"));
}

// Writes the name without checking that such a profile exists.
bool ProfileConfig::SetActiveProfileName(const String& name)
{
    if (XmlTools::SetUtf8String(mpRoot, String("active"), name))
        return true;
    Fm3::Log::Error("ProfileConfig: could not store the active profile '%s'", name.GetText());
    return false;
}

// Digests the same bytes as HashPasswordLegacy but through the keyed MD5, so the two results are
// not interchangeable and each is to be compared with its own kind.
String ProfileConfig::HashPassword(const std::u16string& password)
{
    const std::string bytes = PasswordBytes(password);
    unsigned char digest[16];
    Fm3::ComputeKeyedMd5(digest, bytes.data(), bytes.size());
    return DigestToHex(digest);
}

// The plain MD5 of the password's bytes. GetPasswords and SetPasswords keep a second attribute,
// "passwordLegacy", beside the main digest.
String ProfileConfig::HashPasswordLegacy(const std::u16string& password)
{
    const std::string bytes = PasswordBytes(password);
    unsigned char digest[16];
    Fm3::ComputeMd5(digest, bytes.data(), bytes.size());
    return DigestToHex(digest);
}

// Lower case makes nicknames that differ only in case share one profile name: "Anna" and "ANNA"
// both give "anna".
String ProfileConfig::ToProfileName(const std::u16string& nickname)
{
    std::string bytes;
    Fm3::WideToUtf8(bytes, nickname);
    return String(static_cast<int>(bytes.size()), bytes.data()).ToLower();
}

// player

std::u16string ProfileConfig::GetNickname(Profile* profile)
{
    return GetWideSetting(profile, "player", "nickname");
}

// Changes the displayed setting alone; the profile's id, by which Find looks it up, stays the
// same.
bool ProfileConfig::SetNickname(Profile* profile, const std::u16string& nickname)
{
    return SetWideSetting(profile, "player", "nickname", nickname);
}

// A digest that was never stored comes back empty, the same as one cleared by CopySettings.
void ProfileConfig::GetPasswords(Profile* profile, String& digest, String& legacyDigest)
{
    TiXmlElement* player = Section(profile, "player");
    digest = XmlTools::GetString(player, String("password"), String(""));
    legacyDigest = XmlTools::GetString(player, String("passwordLegacy"), String(""));
}

bool ProfileConfig::SetPasswords(Profile* profile, const String& digest, const String& legacyDigest)
{
    TiXmlElement* player = Section(profile, "player");
    // Both writes run before their results are joined, so a failure of the first does not skip the
    // second.
    const bool first = XmlTools::SetString(player, String("password"), digest);
    const bool second = XmlTools::SetString(player, String("passwordLegacy"), legacyDigest);
    return first && second;
}

int ProfileConfig::GetRegistered(Profile* profile)
{
    return GetIntSetting(profile, "player", "registered", 0);
}

bool ProfileConfig::SetRegistered(Profile* profile, int registered)
{
    return SetIntSetting(profile, "player", "registered", registered);
}

int ProfileConfig::GetMature(Profile* profile)
{
    return GetIntSetting(profile, "player", "mature", 0);
}

bool ProfileConfig::SetMature(Profile* profile, int mature)
{
    return SetIntSetting(profile, "player", "mature", mature);
}

int ProfileConfig::GetGender(Profile* profile)
{
    return GetIntSetting(profile, "player", "gender", 1);
}

bool ProfileConfig::SetGender(Profile* profile, int gender)
{
    return SetIntSetting(profile, "player", "gender", gender);
}

// Takes no value: the flag can only be switched on here. CopySettings sets it for the profile it
// fills.
bool ProfileConfig::SetBeginner(Profile* profile)
{
    return SetIntSetting(profile, "player", "beginner", 1);
}

int ProfileConfig::GetHint(Profile* profile)
{
    return GetIntSetting(profile, "player", "hint", 0);
}

bool ProfileConfig::SetHint(Profile* profile, int hint)
{
    return SetIntSetting(profile, "player", "hint", hint);
}

// A stored style is returned as it is. The edition's counts shape only the default, so a caller
// that indexes with the result must check the range itself.
int ProfileConfig::GetSuitStyle(Profile* profile)
{
    return GetIntSettingOr(profile, "player", "suitstyle", [] { return DefaultStyle(true); });
}

bool ProfileConfig::SetSuitStyle(Profile* profile, int style)
{
    return SetIntSetting(profile, "player", "suitstyle", style);
}

// Shares DefaultStyle with the suit; false selects the ski count and the ski name.
int ProfileConfig::GetSkiStyle(Profile* profile)
{
    return GetIntSettingOr(profile, "player", "skistyle", [] { return DefaultStyle(false); });
}

bool ProfileConfig::SetSkiStyle(Profile* profile, int style)
{
    return SetIntSetting(profile, "player", "skistyle", style);
}

// The hue is an angle in radians. A random default gives profiles without a stored hue different
// colours.
float ProfileConfig::GetSuitHue(Profile* profile)
{
    return GetFloatSettingOr(profile, "player", "suithue", [] { return RandomHue(TimeSeconds()); });
}

bool ProfileConfig::SetSuitHue(Profile* profile, float hue)
{
    return SetFloatSetting(profile, "player", "suithue", hue);
}

float ProfileConfig::GetDetailHue(Profile* profile)
{
    // Seeded with twice the time, so that a suit hue and a detail hue worked out in the same
    // second normally differ. The unsigned product wraps around instead of overflowing.
    return GetFloatSettingOr(profile, "player", "detailhue", [] { return RandomHue(TimeSeconds() * 2u); });
}

bool ProfileConfig::SetDetailHue(Profile* profile, float hue)
{
    return SetFloatSetting(profile, "player", "detailhue", hue);
}

int ProfileConfig::GetRanking(Profile* profile)
{
    return GetIntSetting(profile, "player", "ranking", 0);
}

bool ProfileConfig::SetRanking(Profile* profile, int ranking)
{
    return SetIntSetting(profile, "player", "ranking", ranking);
}

// ski

int ProfileConfig::GetSkiCarve(Profile* profile)
{
    // The defaults for carve, grip and speed, 74, 26 and 0, add up to 100. The setters store each
    // value on its own and do not check the sum.
    return GetIntSetting(profile, "ski", "carve", 74);
}

bool ProfileConfig::SetSkiCarve(Profile* profile, int value)
{
    return SetIntSetting(profile, "ski", "carve", value);
}

int ProfileConfig::GetSkiGrip(Profile* profile)
{
    return GetIntSetting(profile, "ski", "grip", 26);
}

bool ProfileConfig::SetSkiGrip(Profile* profile, int value)
{
    return SetIntSetting(profile, "ski", "grip", value);
}

int ProfileConfig::GetSkiSpeed(Profile* profile)
{
    return GetIntSetting(profile, "ski", "speed", 0);
}

bool ProfileConfig::SetSkiSpeed(Profile* profile, int value)
{
    return SetIntSetting(profile, "ski", "speed", value);
}

// sound

float ProfileConfig::GetGlobalVolume(Profile* profile)
{
    // The volume passes through unclamped in both directions, so callers have to keep it in the
    // range the sound code expects.
    return GetFloatSetting(profile, "sound", "global", DefaultVolume);
}

bool ProfileConfig::SetGlobalVolume(Profile* profile, float volume)
{
    return SetFloatSetting(profile, "sound", "global", volume);
}

float ProfileConfig::GetAvatarVolume(Profile* profile)
{
    return GetFloatSetting(profile, "sound", "avatar", DefaultVolume);
}

bool ProfileConfig::SetAvatarVolume(Profile* profile, float volume)
{
    return SetFloatSetting(profile, "sound", "avatar", volume);
}

float ProfileConfig::GetEffectsVolume(Profile* profile)
{
    return GetFloatSetting(profile, "sound", "effects", DefaultVolume);
}

bool ProfileConfig::SetEffectsVolume(Profile* profile, float volume)
{
    return SetFloatSetting(profile, "sound", "effects", volume);
}

float ProfileConfig::GetInterfaceVolume(Profile* profile)
{
    return GetFloatSetting(profile, "sound", "interface", DefaultVolume);
}

bool ProfileConfig::SetInterfaceVolume(Profile* profile, float volume)
{
    return SetFloatSetting(profile, "sound", "interface", volume);
}

float ProfileConfig::GetMusicVolume(Profile* profile)
{
    return GetFloatSetting(profile, "sound", "music", DefaultVolume);
}

bool ProfileConfig::SetMusicVolume(Profile* profile, float volume)
{
    return SetFloatSetting(profile, "sound", "music", volume);
}

int ProfileConfig::GetOwnMusic(Profile* profile)
{
    // Not a volume, but kept in the same section, and ResetSoundSettings puts it back to 0 as
    // well.
    return GetIntSetting(profile, "sound", "mine", 0);
}

bool ProfileConfig::SetOwnMusic(Profile* profile, int own)
{
    return SetIntSetting(profile, "sound", "mine", own);
}

// keyboard

int ProfileConfig::GetKeyLeft(Profile* profile)
{
    // The key accessors deal in scan codes, not engine key ids; the id in the binding serves only
    // to find the default.
    return GetKey(profile, BindingLeft);
}

bool ProfileConfig::SetKeyLeft(Profile* profile, int code)
{
    return SetKey(profile, BindingLeft, code);
}

int ProfileConfig::GetKeyRight(Profile* profile)
{
    return GetKey(profile, BindingRight);
}

bool ProfileConfig::SetKeyRight(Profile* profile, int code)
{
    return SetKey(profile, BindingRight, code);
}

int ProfileConfig::GetKeyAccel(Profile* profile)
{
    return GetKey(profile, BindingAccel);
}

bool ProfileConfig::SetKeyAccel(Profile* profile, int code)
{
    return SetKey(profile, BindingAccel, code);
}

int ProfileConfig::GetKeyBreak(Profile* profile)
{
    return GetKey(profile, BindingBreak);
}

bool ProfileConfig::SetKeyBreak(Profile* profile, int code)
{
    return SetKey(profile, BindingBreak, code);
}

int ProfileConfig::GetKeyJump(Profile* profile)
{
    return GetKey(profile, BindingJump);
}

bool ProfileConfig::SetKeyJump(Profile* profile, int code)
{
    return SetKey(profile, BindingJump, code);
}

int ProfileConfig::GetKeyCarve(Profile* profile)
{
    return GetKey(profile, BindingCarve);
}

bool ProfileConfig::SetKeyCarve(Profile* profile, int code)
{
    return SetKey(profile, BindingCarve, code);
}

// The defaults for camera, next and prev come from letters, so their scan codes are looked up by
// character instead of by key id.
int ProfileConfig::GetKeyCamera(Profile* profile)
{
    return GetKey(profile, BindingCamera);
}

bool ProfileConfig::SetKeyCamera(Profile* profile, int code)
{
    return SetKey(profile, BindingCamera, code);
}

int ProfileConfig::GetKeyNext(Profile* profile)
{
    return GetKey(profile, BindingNext);
}

bool ProfileConfig::SetKeyNext(Profile* profile, int code)
{
    return SetKey(profile, BindingNext, code);
}

int ProfileConfig::GetKeyPrev(Profile* profile)
{
    return GetKey(profile, BindingPrev);
}

bool ProfileConfig::SetKeyPrev(Profile* profile, int code)
{
    return SetKey(profile, BindingPrev, code);
}

// profile

int ProfileConfig::GetProfileStart(Profile* profile)
{
    return GetIntSetting(profile, "profile", "start", 0);
}

bool ProfileConfig::SetProfileStart(Profile* profile, int start)
{
    return SetIntSetting(profile, "profile", "start", start);
}

// selected

int ProfileConfig::GetSelectedTrack(Profile* profile)
{
    return GetIntSetting(profile, "selected", "track", 0);
}

bool ProfileConfig::SetSelectedTrack(Profile* profile, int track)
{
    return SetIntSetting(profile, "selected", "track", track);
}

int ProfileConfig::GetSelectedWeather(Profile* profile)
{
    // The 3 applies to a profile with no weather stored, so another default here would change what
    // such players find selected.
    return GetIntSetting(profile, "selected", "weather", 3);
}

bool ProfileConfig::SetSelectedWeather(Profile* profile, int weather)
{
    return SetIntSetting(profile, "selected", "weather", weather);
}

int ProfileConfig::GetVideoRaceType(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videoracetype", 1);
}

bool ProfileConfig::SetVideoRaceType(Profile* profile, int raceType)
{
    return SetIntSetting(profile, "selected", "videoracetype", raceType);
}

int ProfileConfig::GetVideoPage(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videopage", 0);
}

bool ProfileConfig::SetVideoPage(Profile* profile, int page)
{
    return SetIntSetting(profile, "selected", "videopage", page);
}

int ProfileConfig::GetVideoCamera(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videocamera", 0);
}

bool ProfileConfig::SetVideoCamera(Profile* profile, int camera)
{
    return SetIntSetting(profile, "selected", "videocamera", camera);
}

int ProfileConfig::GetVideoFocus(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videofocus", 0);
}

bool ProfileConfig::SetVideoFocus(Profile* profile, int focus)
{
    return SetIntSetting(profile, "selected", "videofocus", focus);
}

int ProfileConfig::GetVideoQuality(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videoquality", 1);
}

bool ProfileConfig::SetVideoQuality(Profile* profile, int quality)
{
    return SetIntSetting(profile, "selected", "videoquality", quality);
}

int ProfileConfig::GetExitBanner(Profile* profile)
{
    return GetIntSetting(profile, "selected", "exitbanner", 0);
}

bool ProfileConfig::SetExitBanner(Profile* profile, int banner)
{
    return SetIntSetting(profile, "selected", "exitbanner", banner);
}

int ProfileConfig::GetCameraMode(Profile* profile)
{
    return GetIntSetting(profile, "selected", "cameramode", 0);
}

bool ProfileConfig::SetCameraMode(Profile* profile, int mode)
{
    return SetIntSetting(profile, "selected", "cameramode", mode);
}

int ProfileConfig::GetGhostMode(Profile* profile)
{
    return GetIntSetting(profile, "selected", "ghostmode", 1);
}

bool ProfileConfig::SetGhostMode(Profile* profile, int mode)
{
    return SetIntSetting(profile, "selected", "ghostmode", mode);
}

// Kept under an attribute of its own, so that it can change without affecting GetGhostMode.
int ProfileConfig::GetVideoGhostMode(Profile* profile)
{
    return GetIntSetting(profile, "selected", "videoghostmode", 1);
}

bool ProfileConfig::SetVideoGhostMode(Profile* profile, int mode)
{
    return SetIntSetting(profile, "selected", "videoghostmode", mode);
}

// Free text, empty when unset. Nothing here ties it to the ghost mode, so a caller that changes
// one has to see to the other.
std::u16string ProfileConfig::GetGhostParameter(Profile* profile)
{
    return GetWideSetting(profile, "selected", "ghostparameter");
}

bool ProfileConfig::SetGhostParameter(Profile* profile, const std::u16string& parameter)
{
    return SetWideSetting(profile, "selected", "ghostparameter", parameter);
}

std::u16string ProfileConfig::GetVideoGhostParameter(Profile* profile)
{
    return GetWideSetting(profile, "selected", "videoghostparameter");
}

bool ProfileConfig::SetVideoGhostParameter(Profile* profile, const std::u16string& parameter)
{
    return SetWideSetting(profile, "selected", "videoghostparameter", parameter);
}

// ghost

int ProfileConfig::GetShowGhosts(Profile* profile)
{
    // A profile without the attribute shows ghosts; only a stored 0 turns them off.
    return GetIntSetting(profile, "ghost", "show", 1);
}

bool ProfileConfig::SetShowGhosts(Profile* profile, int show)
{
    return SetIntSetting(profile, "ghost", "show", show);
}

int ProfileConfig::GetShowOwnGhost(Profile* profile)
{
    return GetIntSetting(profile, "ghost", "mine", 1);
}

bool ProfileConfig::SetShowOwnGhost(Profile* profile, int show)
{
    return SetIntSetting(profile, "ghost", "mine", show);
}

// Only the name is stored, so the profile it refers to may have been removed since; an empty name
// means that none is set.
String ProfileConfig::GetGhostProfileName(Profile* profile)
{
    return XmlTools::GetString(Section(profile, "ghost"), String("profile"), String(""));
}

bool ProfileConfig::SetGhostProfileName(Profile* profile, const String& name)
{
    if (XmlTools::SetUtf8String(Section(profile, "ghost"), String("profile"), name))
        return true;
    Fm3::Log::Error("ProfileConfig: could not store the ghost profile '%s'", name.GetText());
    return false;
}

// cash

int ProfileConfig::GetUnderaged(Profile* profile)
{
    return GetIntSetting(profile, "cash", "underaged", 0);
}

// Takes no value, like SetBeginner: none of the accessors here sets the flag back to 0.
bool ProfileConfig::SetUnderaged(Profile* profile)
{
    return SetIntSetting(profile, "cash", "underaged", 1);
}

int ProfileConfig::GetCashAnte(Profile* profile)
{
    return GetIntSetting(profile, "cash", "ante", 0);
}

bool ProfileConfig::SetCashAnte(Profile* profile, int ante)
{
    return SetIntSetting(profile, "cash", "ante", ante);
}

// Whole settings

void ProfileConfig::ResetSoundSettings(Profile* profile)
{
    // The values are written out instead of the attributes being removed, so a later change of
    // DefaultVolume would not reach a profile that was reset.
    const float volume = static_cast<float>(DefaultVolume);
    SetGlobalVolume(profile, volume);
    SetAvatarVolume(profile, volume);
    SetEffectsVolume(profile, volume);
    SetInterfaceVolume(profile, volume);
    SetMusicVolume(profile, volume);
    SetOwnMusic(profile, 0);
}

void ProfileConfig::ResetKeys(Profile* profile)
{
    // The defaults are worked out now and stored as plain codes. This needs a current System;
    // without one, each of these keys would be stored as 0.
    for (const KeyBinding* binding : {&BindingLeft, &BindingRight, &BindingAccel, &BindingBreak, &BindingJump,
                                      &BindingCarve, &BindingCamera, &BindingNext})
        SetKey(profile, *binding, DefaultKey(*binding));
    SetKey(profile, BindingPrev, ScanCodeOfChar(u'V'));
}

void ProfileConfig::CopySettings(Profile* from, Profile* to)
{
    // What belongs to the player is cleared, not copied, so that the new profile does not take
    // over a nickname, password digests or a registration.
    SetNickname(to, std::u16string());
    SetPasswords(to, String(""), String(""));
    SetRegistered(to, 0);
    SetBeginner(to);

    // Copying through the getters means that a setting missing in the source arrives as its
    // default, written out in the target.
    SetGlobalVolume(to, GetGlobalVolume(from));
    SetAvatarVolume(to, GetAvatarVolume(from));
    SetEffectsVolume(to, GetEffectsVolume(from));
    SetInterfaceVolume(to, GetInterfaceVolume(from));
    SetMusicVolume(to, GetMusicVolume(from));
    SetOwnMusic(to, GetOwnMusic(from));

    // For a key the source never stored, this fixes the default scan code of the moment in the
    // target.
    SetKeyLeft(to, GetKeyLeft(from));
    SetKeyRight(to, GetKeyRight(from));
    SetKeyAccel(to, GetKeyAccel(from));
    SetKeyBreak(to, GetKeyBreak(from));
    SetKeyJump(to, GetKeyJump(from));
    SetKeyCarve(to, GetKeyCarve(from));
    SetKeyCamera(to, GetKeyCamera(from));

    SetProfileStart(to, GetProfileStart(from));
    SetSelectedTrack(to, GetSelectedTrack(from));
    SetSelectedWeather(to, GetSelectedWeather(from));
    SetShowGhosts(to, GetShowGhosts(from));
    SetShowOwnGhost(to, GetShowOwnGhost(from));
    SetGhostProfileName(to, GetGhostProfileName(from));
    SetGhostMode(to, GetGhostMode(from));
    SetGhostParameter(to, GetGhostParameter(from));
    SetVideoGhostMode(to, GetVideoGhostMode(from));
    SetVideoGhostParameter(to, GetVideoGhostParameter(from));
    SetCameraMode(to, GetCameraMode(from));
    SetVideoRaceType(to, GetVideoRaceType(from));
    SetVideoPage(to, GetVideoPage(from));
}

// Lists

bool ProfileConfig::SetTrainingRace(Profile* profile, int trackId, int weather, const String& raceData)
{
    TiXmlElement* list = Section(profile, "trainingraces");
    if (!list)
        return false;
    // One race is kept per track and weather: an existing entry is overwritten, since
    // GetTrainingRace would find only the first of several.
    TiXmlElement* race = FindTrainingRace(list, trackId, weather);
    if (!race)
        race = list->LinkEndChild(new TiXmlElement("trainingrace"))->ToElement();
    // Each write runs before the results are joined, so one failure does not stop the others.
    // Without track and weather, FindTrainingRace could not find the entry again.
    const bool track = XmlTools::SetInt(race, String("trackid"), trackId);
    const bool weatherWritten = XmlTools::SetInt(race, String("weather"), weather);
    const bool data = XmlTools::SetString(race, String("racedata"), raceData);
    return track && weatherWritten && data;
}

// An entry with empty "racedata" counts as no race, and raceData is left untouched whenever the
// result is false.
bool ProfileConfig::GetTrainingRace(Profile* profile, int trackId, int weather, String& raceData)
{
    TiXmlElement* race = FindTrainingRace(ChildOf(profile, "trainingraces"), trackId, weather);
    const char* data = race ? race->Attribute("racedata") : nullptr;
    if (!data || !*data)
        return false;
    raceData = String(data);
    return true;
}

bool ProfileConfig::RemoveTrainingRaces(Profile* profile, int trackId, int weather)
{
    TiXmlElement* list = ChildOf(profile, "trainingraces");
    bool found = false;
    // The search starts over after each removal, because RemoveChild frees the element a walk
    // would continue from. A missing list ends the loop at once, before it is used.
    while (TiXmlElement* race = FindTrainingRace(list, trackId, weather))
    {
        list->RemoveChild(race);
        found = true;
    }
    return found;
}

// Drops the array's earlier contents in any case. False means that the profile has no list, while
// true with an empty array means that the list holds nothing.
bool ProfileConfig::GetVideoGhosts(Profile* profile, Fm3::Array<VideoGhostParameter>& ghosts)
{
    ghosts.RemoveAll();
    TiXmlElement* list = ChildOf(profile, "videoghosts");
    if (!list)
        return false;
    // Entries come in document order; the position read below is handed on but not used for
    // sorting.
    for (TiXmlElement* ghost = list->FirstChildElement(); ghost; ghost = ghost->NextSiblingElement())
    {
        VideoGhostParameter entry;
        entry.position = XmlTools::GetInt(ghost, String("position"), 0);
        entry.training = XmlTools::GetInt(ghost, String("training"), 0);
        entry.name = XmlTools::GetWideString(ghost, String("name"), std::u16string());
        ghosts.Append(entry);
    }
    return true;
}

// Replaces the stored ghosts. Their positions are the array indexes 0, 1, 2 and so on; the
// position field of the entries passed in is ignored, so the caller sets the order by arranging
// the array.
bool ProfileConfig::SetVideoGhosts(Profile* profile, const Fm3::Array<VideoGhostParameter>& ghosts)
{
    TiXmlElement* list = Section(profile, "videoghosts");
    if (!list)
        return false;
    while (TiXmlElement* old = list->FirstChildElement("ghost"))
        list->RemoveChild(old);
    bool written = true;
    for (int i = 0; i < ghosts.GetQuantity(); ++i)
    {
        TiXmlElement* ghost = list->LinkEndChild(new TiXmlElement("ghost"))->ToElement();
        // The call stands before the && so that it runs even after an earlier failure; the other
        // way round, the remaining attributes would be skipped.
        written = XmlTools::SetInt(ghost, String("position"), i) && written;
        written = XmlTools::SetInt(ghost, String("training"), ghosts[i].training) && written;
        written = XmlTools::SetWideString(ghost, String("name"), ghosts[i].name) && written;
    }
    return written;
}
