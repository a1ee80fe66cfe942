/*
 * Answers questions about the application configuration by walking the XML tree anew on each call.
 * The usual path is to find an element from mpRoot or the current edition, wrap it in an
 * XmlAttributeReader, read its attributes, and let HasAttributeProblems turn what the reader
 * collected into the result. The lookup helpers pass a null parent through, so several steps can
 * be nested in one expression. The id lists, such as the one from GetTrackIds, supply ids for
 * accessors such as GetTrack. The elements handed out for the eco-systems belong to the document
 * and are usable only while it keeps them.
 */
#include "game/settings/config/AppConfig.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/foundation/xml/XmlTools.h"

#include <tinyxml.h>

#include <cfloat>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using Fm3::Array;
using Fm3::Log;
using Fm3::String;
using Fm3::XmlAttributeReader;
using Fm3::XmlTools;

namespace
{

// XmlTools takes ids as text, so a number is looked up in its plain decimal form: 7 becomes "7",
// with no leading zero or plus sign.
String Decimal(int value)
{
    return String(std::to_string(value).c_str());
}

// The child of parent at one step (name, id), not optional, unique; null
// (logged) when missing or when there is no parent.
TiXmlElement* Child(TiXmlElement* parent, const char* name, const String& id = String())
{
    // A null parent is passed on as null. That is what lets GetAdName and others nest one lookup
    // in another and test only the last result.
    if (!parent)
        return nullptr;
    return XmlTools::GetElement(parent, String(name), id, false, true);
}

// As Child, but a missing element is not reported.
TiXmlElement* OptionalChild(TiXmlElement* parent, const char* name)
{
    // As in Child, a step that found nothing ends the whole nested lookup. Callers that need a
    // message for it, such as GetTrack and GetSkierShadowColor, log their own.
    if (!parent)
        return nullptr;
    return XmlTools::GetElement(parent, String(name), String(), true, true);
}

// Goes down two levels in one call: to the list "tracks", then to the "track" whose id is the
// decimal text of trackId.
TiXmlElement* GetTrackElementBelow(TiXmlElement* root, int trackId)
{
    return XmlTools::GetElement(root, String("tracks"), String(), String("track"), Decimal(trackId));
}

// The checkpoint ids GetTrack reports as not found one by one; the rest
// are counted in one line.
constexpr int MaxCheckpointReports = 20;

// Callers hand in the result of Child directly, so parent is null here when the list element is
// missing.
Array<int> IntIdsBelow(TiXmlElement* parent, const char* childName)
{
    Array<int> ids;
    XmlTools::GetIntIds(parent, String(childName), ids);
    return ids;
}

} // namespace

// The document goes straight to the base class, which also supplies mpRoot, the start of the
// searches below. This class adds no state of its own.
AppConfig::AppConfig(TiXmlDocument* document) : ApplicationConfig(document)
{
}

AppConfig::~AppConfig() = default;

// Both the current edition and the one a caller names in GetFlagSource are found here, so the two
// follow the same rule for matching ids.
TiXmlElement* AppConfig::GetEditionById(const String& editionId)
{
    return XmlTools::GetElement(mpRoot, String("editions"), String(), String("edition"), editionId);
}

TiXmlElement* AppConfig::GetCurrentEdition()
{
    // The edition name is asked for again on each call, so no element is held that could go stale
    // between calls.
    return GetEditionById(GetEditionName());
}

// An edition accessor reads only some of the nine attributes an edition may carry. Accepting all
// the names first keeps the reader from counting the others as unknown, so a new edition attribute
// has to be added to this list as well.
void AppConfig::AcceptEditionAttributes(XmlAttributeReader& reader)
{
    static const char* const names[] = {
        "id",         "name",       "menubackground", "changeuserdata", "onlinemodes", "registrationurl",
        "exitbanner", "flagsource", "country"};
    for (const char* name : names)
        reader.AcceptAttribute(String(name));
}

bool AppConfig::GetEdition(String& name, bool& online, String& menuBackground, String& flagSource)
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    reader.ReadString(&name, String("id"), true);
    String onlineModes;
    // The value is compared as text: "0" gives false, while "1", "2" and even "00" give true. When
    // the attribute cannot be read, online keeps the value the caller put there.
    if (reader.ReadString(&onlineModes, String("onlinemodes"), true))
        online = onlineModes != String("0");
    reader.ReadString(&menuBackground, String("menubackground"), true);
    reader.ReadString(&flagSource, String("flagsource"), true);
    // Asked only after the last read, because it judges everything the reader has met so far. One
    // bad attribute therefore does not stop the others from being read.
    return !HasAttributeProblems(reader);
}

// Gives the number behind the flag that GetEdition derives from the same attribute, so 1 and 2 can
// be told apart here.
bool AppConfig::GetOnlineModes(int& onlineModes)
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    reader.ReadInt(&onlineModes, String("onlinemodes"), true, INT_MIN, INT_MAX);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetCountry(int& country)
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    // The range is the whole of int, so no value that fits an int is refused for its size.
    reader.ReadInt(&country, String("country"), true, INT_MIN, INT_MAX);
    return !HasAttributeProblems(reader);
}

String AppConfig::GetMenuBackground()
{
    String menuBackground;
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return menuBackground;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    reader.ReadString(&menuBackground, String("menubackground"), true);
    // A problem with any part of the edition element counts here, not just one with
    // "menubackground". The text is then dropped even if it was read.
    if (HasAttributeProblems(reader))
        return String();
    return menuBackground;
}

bool AppConfig::GetFlagSource(const String& editionId, String& flagSource)
{
    TiXmlElement* edition = GetEditionById(editionId);
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    reader.ReadString(&flagSource, String("flagsource"), true);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetExitBannerCount(int& count)
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    // The lower bound refuses a negative count, while 0 is a valid answer and gives true.
    reader.ReadInt(&count, String("exitbanner"), true, 0, INT_MAX);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetChangeUserData()
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    String value;
    reader.ReadString(&value, String("changeuserdata"), true);
    if (HasAttributeProblems(reader))
        return false;
    // Only the exact text "0" switches this off; "1", "yes" or "00" all count as true.
    return value != String("0");
}

bool AppConfig::GetRegistrationUrl(std::u16string& url)
{
    TiXmlElement* edition = GetCurrentEdition();
    if (!edition)
        return false;
    XmlAttributeReader reader(edition);
    AcceptEditionAttributes(reader);
    // The attribute is not required, so an edition without it still gives true. A true result is
    // no proof that there is an address.
    reader.ReadUtf8String(&url, String("registrationurl"), false);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetAvatar(int& dressCount, String& dressName, int& skiCount, String& skiName,
                          String& shirtName, String& helmetName)
{
    // With no current edition the null goes through Child and ends in the same early return as a
    // missing avatar.
    TiXmlElement* avatar = Child(GetCurrentEdition(), "avatar");
    if (!avatar)
        return false;
    XmlAttributeReader reader(avatar);
    // Each style is a texture loaded at the start: a count beyond what any
    // edition ships is refused (logged with the attribute) and counts as none.
    if (!reader.ReadInt(&dressCount, String("dressCount"), true, 0, MaxAvatarStyles))
        dressCount = 0;
    reader.ReadString(&dressName, String("dressName"), false);
    // Each count is judged on its own. With dressCount 5 and skiCount 65 the dress count stays 5,
    // the ski count becomes 0, and the result is false because the reader remembers the refusal.
    if (!reader.ReadInt(&skiCount, String("skiCount"), true, 0, MaxAvatarStyles))
        skiCount = 0;
    reader.ReadString(&skiName, String("skiName"), false);
    reader.ReadString(&shirtName, String("shirtName"), false);
    reader.ReadString(&helmetName, String("helmetName"), false);
    return !HasAttributeProblems(reader);
}

Array<int> AppConfig::GetTrackIds()
{
    return IntIdsBelow(Child(mpRoot, "tracks"), "track");
}

// Works in two stages, the track's own attributes and then its checkpoints. A bad attribute or a
// bad checkpoint only clears ok and the reading goes on, so one call reports as many problems as
// it can; a missing list or a checkpoint without an id ends it at once. After false the outputs
// may be partly filled.
bool AppConfig::GetTrack(int trackId, String& name, String& areaQualify, String& areaTournament,
                         int& startPosition, Array<int>& checkpointPositions, int& benchmarkPosition)
{
    TiXmlElement* track = GetTrackElementBelow(mpRoot, trackId);
    if (!track)
        return false;
    XmlAttributeReader reader(track);
    // The id was already matched when the track was looked up; it is accepted here only so that
    // the reader knows it.
    reader.AcceptAttribute(String("id"));
    reader.ReadString(&name, String("name"), true);
    reader.ReadInt(&startPosition, String("startposition"), true, INT_MIN, INT_MAX);
    reader.ReadInt(&benchmarkPosition, String("benchmarkposition"), true, INT_MIN, INT_MAX);
    reader.ReadString(&areaQualify, String("trackareaqualify"), true);
    reader.ReadString(&areaTournament, String("trackareatournament"), true);
    // Kept instead of returned, so that the checkpoints are still read and their problems are
    // reported too.
    bool ok = !HasAttributeProblems(reader);

    TiXmlElement* checkpoints = OptionalChild(track, "checkpoints");
    if (!checkpoints)
    {
        Log::Error("missing checkpoints for track %s", name.GetText());
        return false;
    }
    // Emptied only once the checkpoint list is known to exist. The returns above leave the
    // caller's array as it was.
    checkpointPositions.RemoveAll();
    const Array<int> ids = IntIdsBelow(checkpoints, "checkpoint");
    // The checkpoints by the text of their ids, indexed once: a lookup per
    // id that walks the whole list would take the square of its length. An
    // id written twice, or a checkpoint without one, has been reported
    // with the ids; such a list fails as a whole.
    std::unordered_map<std::string_view, TiXmlElement*> byId;
    // The keys here and in byId are views of the attribute text inside the elements, not copies.
    // The document must not be changed while the two are in use.
    std::unordered_set<std::string_view> repeated;
    for (TiXmlElement* child = checkpoints->FirstChildElement("checkpoint"); child;
         child = child->NextSiblingElement("checkpoint"))
    {
        const char* id = child->Attribute("id");
        // At this return the positions are empty, since none are read until the whole list is
        // indexed.
        if (!id)
            return false;
        // emplace keeps the first element when the id is already present and reports that through
        // second. The id is then noted as repeated, and the loop below turns it down instead of
        // using the first element.
        if (!byId.emplace(id, child).second)
            repeated.insert(id);
    }
    int unmatched = 0;
    for (int i = 0; i < ids.GetQuantity(); ++i)
    {
        // Looked up as the number's plain decimal text: "07" names no
        // checkpoint 7.
        const std::string key = std::to_string(ids[i]);
        const auto found = byId.find(key);
        if (found == byId.end() || repeated.count(key) > 0)
        {
            // A repeated id gets no second message; only ids not found are counted. The count runs
            // on past the limit because the closing line needs it: with 25 ids not found, 20 are
            // reported one by one and the last line speaks of 5 more.
            if (found == byId.end() && ++unmatched <= MaxCheckpointReports)
            {
                const std::string message = "no checkpoint with the id '" + key + "'";
                XmlTools::ReportError(message.c_str(), nullptr, checkpoints);
            }
            ok = false;
            // Nothing is appended for such an id, so after false there can be fewer positions than
            // ids.
            continue;
        }
        TiXmlElement* checkpoint = found->second;
        XmlAttributeReader checkpointReader(checkpoint);
        checkpointReader.AcceptAttribute(String("id"));
        int position = 0;
        checkpointReader.ReadInt(&position, String("position"), true, INT_MIN, INT_MAX);
        if (HasAttributeProblems(checkpointReader))
            ok = false;
        // Appended even if the reader found a problem, so this checkpoint keeps its place in the
        // order. The entry is 0 when the reader stored nothing.
        checkpointPositions.Append(position);
    }
    if (unmatched > MaxCheckpointReports)
    {
        const std::string message =
            std::to_string(unmatched - MaxCheckpointReports) + " more checkpoint ids not found, not listed";
        XmlTools::ReportError(message.c_str(), nullptr, checkpoints);
    }
    return ok;
}

bool AppConfig::GetSkierShadowColor(int trackId, const String& weather, Fm3::ColorRGBA& color)
{
    TiXmlElement* shadow = OptionalChild(GetTrackElementBelow(mpRoot, trackId), "skiershadow");
    if (!shadow)
    {
        // Also reached when the track itself does not exist, because OptionalChild passes the
        // missing track on as null.
        Log::Error("missing shadowmapping for track %d", trackId);
        return false;
    }
    // The weather is the name of the child element, not an attribute value: for "sunny" the
    // element "sunny" below "skiershadow" is read.
    TiXmlElement* colorElement = Child(shadow, weather.GetText());
    if (!colorElement)
        return false;
    XmlAttributeReader reader(colorElement);
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    reader.ReadInt(&r, String("r"), true, 0, 255);
    reader.ReadInt(&g, String("g"), true, 0, 255);
    reader.ReadInt(&b, String("b"), true, 0, 255);
    reader.ReadInt(&a, String("a"), true, 0, 255);
    // Set before the reader is judged, so color changes even when the result is false. A value of
    // 255 becomes 1.0 and 51 becomes 0.2; a channel the reader left alone is 0.
    color = Fm3::ColorRGBA(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                           static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
    return !HasAttributeProblems(reader);
}

Array<int> AppConfig::GetAdGroupIds()
{
    return IntIdsBelow(Child(mpRoot, "adgroups"), "adgroup");
}

// The group id is looked up among the "ad" elements below "ads", not among the groups that
// GetAdGroupIds lists: group 4 takes its name from the ad with the id 4.
bool AppConfig::GetAdName(int adGroupId, String& name)
{
    TiXmlElement* ad = Child(Child(mpRoot, "ads"), "ad", Decimal(adGroupId));
    if (!ad)
        return false;
    XmlAttributeReader reader(ad);
    reader.AcceptAttribute(String("id"));
    reader.ReadString(&name, String("name"), true);
    return !HasAttributeProblems(reader);
}

Array<int> AppConfig::GetAdRectIds()
{
    return IntIdsBelow(Child(mpRoot, "adrects"), "adrect");
}

// The size in the parameter is not enforced by the language, so the caller must supply room for
// four floats.
bool AppConfig::GetAdRect(float rect[4], int rectId, String& texture)
{
    TiXmlElement* adRect = Child(Child(mpRoot, "adrects"), "adrect", Decimal(rectId));
    if (!adRect)
        return false;
    XmlAttributeReader reader(adRect);
    String id;
    // Read into a local only so that the reader checks it as a required attribute. The element was
    // already chosen by this id.
    reader.ReadString(&id, String("id"), true);
    reader.ReadString(&texture, String("texture"), true);
    // The bounds admit every finite float, so the coordinates are not held to the range 0 to 1.
    reader.ReadFloat(&rect[0], String("u0"), true, -FLT_MAX, FLT_MAX);
    reader.ReadFloat(&rect[1], String("v0"), true, -FLT_MAX, FLT_MAX);
    reader.ReadFloat(&rect[2], String("u1"), true, -FLT_MAX, FLT_MAX);
    reader.ReadFloat(&rect[3], String("v1"), true, -FLT_MAX, FLT_MAX);
    return !HasAttributeProblems(reader);
}

// Lists the ads inside the current edition, which are separate from the "ads" list below the root
// that GetAdName uses.
Array<int> AppConfig::GetEditionAdIds()
{
    return IntIdsBelow(Child(GetCurrentEdition(), "ads"), "ad");
}

bool AppConfig::GetEditionAdGroup(int adId, int& group)
{
    TiXmlElement* ad = Child(Child(GetCurrentEdition(), "ads"), "ad", Decimal(adId));
    if (!ad)
        return false;
    XmlAttributeReader reader(ad);
    // The id is read as a number for the reader's check and then dropped; only the group is handed
    // out.
    int id = 0;
    reader.ReadInt(&id, String("id"), true, INT_MIN, INT_MAX);
    reader.ReadInt(&group, String("group"), true, INT_MIN, INT_MAX);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetAdGuiId(const String& elementId, int& adId)
{
    if (!mpRoot)
        return false;
    // There may be several "adgui" elements, and the key is "elementid" rather than "id", so both
    // levels are walked here in document order.
    for (TiXmlElement* adGui = mpRoot->FirstChildElement("adgui"); adGui;
         adGui = adGui->NextSiblingElement("adgui"))
    {
        for (TiXmlElement* ad = adGui->FirstChildElement("ad"); ad; ad = ad->NextSiblingElement("ad"))
        {
            const char* value = ad->Attribute("elementid");
            // An ad without an element id cannot match and is passed over without a report.
            if (!value || String(value) != elementId)
                continue;
            XmlAttributeReader reader(ad);
            String id;
            reader.ReadString(&id, String("elementid"), false);
            reader.ReadInt(&adId, String("adid"), true, INT_MIN, INT_MAX);
            // The first match decides. If its "adid" cannot be read the answer is false, and later
            // ads with the same element id are not tried.
            return !HasAttributeProblems(reader);
        }
    }
    return false;
}

bool AppConfig::GetMusicFile(String& file, const String& trackName)
{
    // The track name serves as the id of the "track" element. A missing edition, music list or
    // track all end in the same null.
    TiXmlElement* track = Child(Child(GetCurrentEdition(), "music"), "track", trackName);
    if (!track)
        return false;
    XmlAttributeReader reader(track);
    reader.AcceptAttribute(String("id"));
    reader.ReadString(&file, String("file"), true);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetVideoFiles(String& intro, String& outro, String& music)
{
    TiXmlElement* video = Child(GetCurrentEdition(), "video");
    if (!video)
        return false;
    // All three are looked up before any is tested, so one call reports each element that is
    // missing.
    TiXmlElement* introElement = Child(video, "intro");
    TiXmlElement* outroElement = Child(video, "outro");
    TiXmlElement* musicElement = Child(video, "music");
    if (!introElement || !outroElement || !musicElement)
        return false;
    XmlAttributeReader introReader(introElement);
    introReader.ReadString(&intro, String("file"), true);
    const bool introFailed = HasAttributeProblems(introReader);
    XmlAttributeReader outroReader(outroElement);
    outroReader.ReadString(&outro, String("file"), true);
    outroReader.CheckForErrors();
    XmlAttributeReader musicReader(musicElement);
    musicReader.ReadString(&music, String("file"), true);
    const bool musicFailed = HasAttributeProblems(musicReader);
    return !(introFailed && musicFailed);
}

bool AppConfig::GetSoundFile(String& file)
{
    // Both steps are optional because an edition need not have this sound, and its absence is not
    // worth a report.
    TiXmlElement* sound = OptionalChild(OptionalChild(GetCurrentEdition(), "sound"), "adiedi");
    if (!sound)
        return false;
    XmlAttributeReader reader(sound);
    reader.ReadString(&file, String("file"), true);
    reader.CheckForErrors();
    // The answer says that the element exists. A problem with its "file" attribute does not change
    // it, so file may not have been set.
    return true;
}

// Serves both kinds of replacement. It collects the entries named entryName from the groups in the
// section whose filters fit, then turns each into a rule. A configuration without the section
// gives an empty list and no report.
Array<ReplacementRule> AppConfig::GetRules(const char* section, const String& entryName,
                                           const char* sourceName, const char* targetName,
                                           const String& edition, const String& track, int weather)
{
    Array<ReplacementRule> rules;
    TiXmlElement* top = OptionalChild(mpRoot, section);
    if (!top)
        return rules;
    // The two arrays run in parallel: the value at an index belongs to the attribute at the same
    // index. A new filter must be appended to both at the same position.
    Array<String> attributes;
    attributes.Append(String("edition"));
    attributes.Append(String("track"));
    attributes.Append(String("weather"));
    Array<String> values;
    values.Append(edition);
    values.Append(track);
    values.Append(Decimal(weather));
    Array<TiXmlElement*> entries;
    XmlTools::GetFilteredElements(entries, top, String("replacementgroup"), entryName, attributes, values);
    for (int i = 0; i < entries.GetQuantity(); ++i)
    {
        XmlAttributeReader reader(entries[i]);
        ReplacementRule rule;
        reader.ReadString(&rule.id, String("id"), false);
        reader.ReadString(&rule.first, String(sourceName), true);
        // The target is optional, unlike the source. A rule without one keeps the default String
        // in second.
        reader.ReadString(&rule.second, String(targetName), false);
        reader.CheckForErrors();
        rules.Append(rule);
    }
    return rules;
}

// Differs from GetUvReplacements only in the names given to GetRules. Here the image file ends up
// in first and the alpha file in second.
Array<ReplacementRule> AppConfig::GetTextureReplacements(const String& edition, const String& track,
                                                         int weather)
{
    return GetRules("texturereplacements", String("texture"), "imagefilename", "alphafilename", edition,
                    track, weather);
}

Array<ReplacementRule> AppConfig::GetUvReplacements(const String& edition, const String& track, int weather)
{
    return GetRules("uvreplacements", String("mesh"), "from", "to", edition, track, weather);
}

// Filters by edition and track only; weather plays no part. The elements still belong to the
// document, so callers must not delete them.
Array<TiXmlElement*> AppConfig::GetEcoSystems(const String& edition, const String& track)
{
    Array<TiXmlElement*> systems;
    TiXmlElement* top = OptionalChild(mpRoot, "ecosystems");
    if (!top)
        return systems;
    Array<String> attributes;
    attributes.Append(String("edition"));
    attributes.Append(String("track"));
    Array<String> values;
    values.Append(edition);
    values.Append(track);
    XmlTools::GetFilteredElements(systems, top, String("eco"), String("system"), attributes, values);
    return systems;
}

bool AppConfig::ReadEcoSystem(TiXmlElement* system, String* id, String* type, int* minCount, int* maxCount,
                              float* tmpInstanceArea, String* modelFile, String* map, String* mapMesh,
                              String* attachToGroup)
{
    if (!system)
        return false;
    XmlAttributeReader reader(system);
    reader.ReadString(id, String("id"), true);
    reader.ReadString(type, String("type"), true);
    reader.ReadInt(minCount, String("mincount"), true, 0, INT_MAX);
    reader.ReadInt(maxCount, String("maxcount"), true, 0, INT_MAX);
    reader.ReadFloat(tmpInstanceArea, String("tmpinstancearea"), true, 0.0f, FLT_MAX);
    reader.ReadString(modelFile, String("modelfile"), true);
    reader.ReadString(map, String("map"), true);
    reader.ReadString(mapMesh, String("mapmesh"), true);
    // Set before the read, because an absent optional attribute leaves its output as it was.
    // Without this line the caller's earlier text would remain.
    if (attachToGroup)
        *attachToGroup = String("root");
    reader.ReadString(attachToGroup, String("attach_to_group"), false);
    return !HasAttributeProblems(reader);
}

bool AppConfig::GetEcoGroups(TiXmlElement* system, Array<TiXmlElement*>& groups)
{
    // Emptied before the null test, so a null system gives false together with an empty list.
    groups.RemoveAll();
    if (!system)
        return false;
    bool ok = true;
    // This walk visits elements only, so text and comments between the groups do not count as
    // unexpected children.
    for (TiXmlElement* child = system->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (String(child->Value()) == String("group"))
        {
            groups.Append(child);
            continue;
        }
        const std::string message =
            std::string("unexpected child element '") + child->Value() + "', expected only 'group'";
        XmlTools::ReportError(message.c_str(), nullptr, system);
        // The walk goes on after an unexpected child. For the children "group", "tree", "group"
        // the result is false, yet both groups are in the list.
        ok = false;
    }
    return ok;
}
