#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "game/settings/config/ReplacementRule.h"

#include <string>

class TiXmlElement;

namespace Fm3
{
class XmlAttributeReader;
}

// The game's view of "AppConfig.xml": the editions with their menu
// background, online modes, registration, avatar, ads, music, video and
// sound; the tracks with their checkpoints and skier shadows; the ad groups,
// ad names, ad rectangles and GUI ads; the texture and texture-coordinate
// replacements and the eco-system rules. The current edition is the one whose
// id is the context's "edition". Nothing is cached: every accessor walks the
// document again, reads each element through one validating attribute
// reader and answers false when its element is missing or the reader
// reports a problem (logged with the element's place); out values are set as
// far as they were read.
class AppConfig : public ApplicationConfig
{
public:
    explicit AppConfig(TiXmlDocument* document);
    ~AppConfig() override;

    // The current edition's id, whether "onlinemodes" is other than "0",
    // its menu background and its flag picture.
    bool GetEdition(Fm3::String& name, bool& online, Fm3::String& menuBackground, Fm3::String& flagSource);
    bool GetOnlineModes(int& onlineModes);
    bool GetCountry(int& country);
    // Empty when it cannot be read.
    Fm3::String GetMenuBackground();
    // The flag picture of the edition with the given id.
    bool GetFlagSource(const Fm3::String& editionId, Fm3::String& flagSource);
    bool GetExitBannerCount(int& count);
    // False when it cannot be read or is "0".
    bool GetChangeUserData();
    bool GetRegistrationUrl(std::u16string& url);
    // The most dress or ski styles an edition may have.
    static constexpr int MaxAvatarStyles = 64;
    // The current edition's avatar; the optional names stay as they were
    // when absent. False (logged) when a count is missing or not within 0
    // to MaxAvatarStyles; that count is then 0.
    bool GetAvatar(int& dressCount, Fm3::String& dressName, int& skiCount, Fm3::String& skiName,
                   Fm3::String& shirtName, Fm3::String& helmetName);

    Fm3::Array<int> GetTrackIds();
    // The track's attributes and the positions of its checkpoints in
    // document order (the array is replaced).
    bool GetTrack(int trackId, Fm3::String& name, Fm3::String& areaQualify, Fm3::String& areaTournament,
                  int& startPosition, Fm3::Array<int>& checkpointPositions, int& benchmarkPosition);
    // weather: "sunny" or "snowy"; the colour's channels are the values / 255.
    bool GetSkierShadowColor(int trackId, const Fm3::String& weather, Fm3::ColorRGBA& color);

    Fm3::Array<int> GetAdGroupIds();
    bool GetAdName(int adGroupId, Fm3::String& name);
    Fm3::Array<int> GetAdRectIds();
    // rect: u0, v0, u1, v1.
    bool GetAdRect(float rect[4], int rectId, Fm3::String& texture);
    Fm3::Array<int> GetEditionAdIds();
    bool GetEditionAdGroup(int adId, int& group);
    // The first GUI ad whose element id is elementId (letter case counts);
    // false when there is none.
    bool GetAdGuiId(const Fm3::String& elementId, int& adId);

    // The current edition's music for a track name ("menu": the menu's).
    bool GetMusicFile(Fm3::String& file, const Fm3::String& trackName);
    bool GetVideoFiles(Fm3::String& intro, Fm3::String& outro, Fm3::String& music);
    // True when the current edition has an extra race sound.
    bool GetSoundFile(Fm3::String& file);

    // The rules of the groups whose filters fit the edition, track and
    // weather, in document order; a rule with an attribute problem is
    // reported and still given.
    Fm3::Array<ReplacementRule> GetTextureReplacements(const Fm3::String& edition, const Fm3::String& track,
                                                       int weather);
    Fm3::Array<ReplacementRule> GetUvReplacements(const Fm3::String& edition, const Fm3::String& track,
                                                  int weather);
    // The "system" elements of the eco groups that fit the edition and track.
    Fm3::Array<TiXmlElement*> GetEcoSystems(const Fm3::String& edition, const Fm3::String& track);
    // Reads only the values whose outputs are given; attachToGroup is "root"
    // when absent.
    bool ReadEcoSystem(TiXmlElement* system, Fm3::String* id, Fm3::String* type, int* minCount, int* maxCount,
                       float* tmpInstanceArea, Fm3::String* modelFile, Fm3::String* map, Fm3::String* mapMesh,
                       Fm3::String* attachToGroup);
    // The "group" children of a system (groups replaced); false when it has
    // a child of another name.
    bool GetEcoGroups(TiXmlElement* system, Fm3::Array<TiXmlElement*>& groups);

private:
    // The current edition, or null (logged).
    TiXmlElement* GetCurrentEdition();
    TiXmlElement* GetEditionById(const Fm3::String& editionId);
    // Marks every attribute an edition may have as known.
    static void AcceptEditionAttributes(Fm3::XmlAttributeReader& reader);
    Fm3::Array<ReplacementRule> GetRules(const char* section, const Fm3::String& entryName,
                                         const char* sourceName, const char* targetName,
                                         const Fm3::String& edition, const Fm3::String& track, int weather);
};
