#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "game/settings/profile/VideoGhostParameter.h"

#include <string>

class Profile;
class TiXmlDocument;
class TiXmlElement;

// The player profiles of "ProfileConfig.xml": a root element ("profiles"
// when the file is new; an existing root of any name is used) whose
// attribute "active" names the active profile, and one "profile" element per
// player with the player's name in "id". The list keeps one Profile object
// per such element in document order; every setting is read from and
// written to the profile's element directly through the static accessors
// below. A getter that finds its attribute missing writes the default
// back, so that a saved file is complete. Names compare exactly
// (case-sensitive).
//
// The file holds the password digests that the game server accepts in
// place of the password: it is saved readable and writable by its owner
// only, and no digest is ever written to the log.
class ProfileConfig
{
public:
    ProfileConfig();
    // Deletes the profile objects and the document.
    virtual ~ProfileConfig();

    ProfileConfig(const ProfileConfig&) = delete;
    ProfileConfig& operator=(const ProfileConfig&) = delete;

    // Takes the document (its value is the file name); creates the root
    // "profiles" when it has none, and one profile object per "profile"
    // child with an id, in document order. False without a document.
    virtual bool Load(TiXmlDocument* document);
    // Writes the document to its file, created or replaced with mode 0600;
    // a failure is logged with the file name.
    virtual bool Save();
    // The index is clamped to the list; null when the list is empty.
    virtual Profile* GetAt(int index);
    // The profile of exactly that name, or null.
    virtual Profile* Find(const Fm3::String& name);
    // A new profile appended to the document and the list; null (logged)
    // when the name is taken or the profile cannot be made, leaving the
    // document as it was.
    virtual Profile* Add(const Fm3::String& name);
    // Removes the profile's element and object; a name not in the list is
    // logged.
    virtual void Remove(const Fm3::String& name);
    virtual int GetCount();

    // The root's attribute "active" ("Player", written back, when missing).
    Fm3::String GetActiveProfileName();
    bool SetActiveProfileName(const Fm3::String& name);

    // The digests of a password as the game server takes them: its UTF-8
    // bytes (a surrogate unit becomes '?') digested with the program's keyed
    // MD5, or with plain MD5 for the legacy digest, as 32 lower-case
    // hexadecimal digits. The empty password is digested like any other.
    static Fm3::String HashPassword(const std::u16string& password);
    static Fm3::String HashPasswordLegacy(const std::u16string& password);
    // The profile name of a nickname: its UTF-8 bytes with A-Z lowered.
    static Fm3::String ToProfileName(const std::u16string& nickname);

    // Accessors of the settings by element and attribute. Setters answer
    // whether the value was written; every accessor of a null profile
    // answers the default (getters) or false (setters).
    // player
    static std::u16string GetNickname(Profile* profile);
    static bool SetNickname(Profile* profile, const std::u16string& nickname);
    // "password" and "passwordLegacy".
    static void GetPasswords(Profile* profile, Fm3::String& digest, Fm3::String& legacyDigest);
    static bool SetPasswords(Profile* profile, const Fm3::String& digest, const Fm3::String& legacyDigest);
    static int GetRegistered(Profile* profile);
    static bool SetRegistered(Profile* profile, int registered);
    static int GetMature(Profile* profile);
    static bool SetMature(Profile* profile, int mature);
    static int GetGender(Profile* profile);
    static bool SetGender(Profile* profile, int gender);
    static bool SetBeginner(Profile* profile);
    static int GetHint(Profile* profile);
    static bool SetHint(Profile* profile, int hint);
    // The default is the edition's extra dress (index = dress count) when
    // it names one, otherwise a random dress; the ski style likewise.
    static int GetSuitStyle(Profile* profile);
    static bool SetSuitStyle(Profile* profile, int style);
    static int GetSkiStyle(Profile* profile);
    static bool SetSkiStyle(Profile* profile, int style);
    // Hues in radians; the default is random in [0, 2 pi).
    static float GetSuitHue(Profile* profile);
    static bool SetSuitHue(Profile* profile, float hue);
    static float GetDetailHue(Profile* profile);
    static bool SetDetailHue(Profile* profile, float hue);
    static int GetRanking(Profile* profile);
    static bool SetRanking(Profile* profile, int ranking);
    // ski
    static int GetSkiCarve(Profile* profile);
    static bool SetSkiCarve(Profile* profile, int value);
    static int GetSkiGrip(Profile* profile);
    static bool SetSkiGrip(Profile* profile, int value);
    static int GetSkiSpeed(Profile* profile);
    static bool SetSkiSpeed(Profile* profile, int value);
    // sound: volumes 0..1
    static float GetGlobalVolume(Profile* profile);
    static bool SetGlobalVolume(Profile* profile, float volume);
    static float GetAvatarVolume(Profile* profile);
    static bool SetAvatarVolume(Profile* profile, float volume);
    static float GetEffectsVolume(Profile* profile);
    static bool SetEffectsVolume(Profile* profile, float volume);
    static float GetInterfaceVolume(Profile* profile);
    static bool SetInterfaceVolume(Profile* profile, float volume);
    static float GetMusicVolume(Profile* profile);
    static bool SetMusicVolume(Profile* profile, float volume);
    static int GetOwnMusic(Profile* profile);
    static bool SetOwnMusic(Profile* profile, int own);
    // keyboard: key codes; the defaults are the running system's scan codes
    // of the arrows, space, right control and 'C', 'N', 'P' (0 without a
    // system).
    static int GetKeyLeft(Profile* profile);
    static bool SetKeyLeft(Profile* profile, int code);
    static int GetKeyRight(Profile* profile);
    static bool SetKeyRight(Profile* profile, int code);
    static int GetKeyAccel(Profile* profile);
    static bool SetKeyAccel(Profile* profile, int code);
    static int GetKeyBreak(Profile* profile);
    static bool SetKeyBreak(Profile* profile, int code);
    static int GetKeyJump(Profile* profile);
    static bool SetKeyJump(Profile* profile, int code);
    static int GetKeyCarve(Profile* profile);
    static bool SetKeyCarve(Profile* profile, int code);
    static int GetKeyCamera(Profile* profile);
    static bool SetKeyCamera(Profile* profile, int code);
    static int GetKeyNext(Profile* profile);
    static bool SetKeyNext(Profile* profile, int code);
    static int GetKeyPrev(Profile* profile);
    static bool SetKeyPrev(Profile* profile, int code);
    // profile
    static int GetProfileStart(Profile* profile);
    static bool SetProfileStart(Profile* profile, int start);
    // selected
    static int GetSelectedTrack(Profile* profile);
    static bool SetSelectedTrack(Profile* profile, int track);
    static int GetSelectedWeather(Profile* profile);
    static bool SetSelectedWeather(Profile* profile, int weather);
    static int GetVideoRaceType(Profile* profile);
    static bool SetVideoRaceType(Profile* profile, int raceType);
    static int GetVideoPage(Profile* profile);
    static bool SetVideoPage(Profile* profile, int page);
    static int GetVideoCamera(Profile* profile);
    static bool SetVideoCamera(Profile* profile, int camera);
    static int GetVideoFocus(Profile* profile);
    static bool SetVideoFocus(Profile* profile, int focus);
    static int GetVideoQuality(Profile* profile);
    static bool SetVideoQuality(Profile* profile, int quality);
    static int GetExitBanner(Profile* profile);
    static bool SetExitBanner(Profile* profile, int banner);
    static int GetCameraMode(Profile* profile);
    static bool SetCameraMode(Profile* profile, int mode);
    static int GetGhostMode(Profile* profile);
    static bool SetGhostMode(Profile* profile, int mode);
    static int GetVideoGhostMode(Profile* profile);
    static bool SetVideoGhostMode(Profile* profile, int mode);
    static std::u16string GetGhostParameter(Profile* profile);
    static bool SetGhostParameter(Profile* profile, const std::u16string& parameter);
    static std::u16string GetVideoGhostParameter(Profile* profile);
    static bool SetVideoGhostParameter(Profile* profile, const std::u16string& parameter);
    // ghost
    static int GetShowGhosts(Profile* profile);
    static bool SetShowGhosts(Profile* profile, int show);
    static int GetShowOwnGhost(Profile* profile);
    static bool SetShowOwnGhost(Profile* profile, int show);
    static Fm3::String GetGhostProfileName(Profile* profile);
    static bool SetGhostProfileName(Profile* profile, const Fm3::String& name);
    // cash
    static int GetUnderaged(Profile* profile);
    static bool SetUnderaged(Profile* profile);
    static int GetCashAnte(Profile* profile);
    static bool SetCashAnte(Profile* profile, int ante);

    // The five volumes to 0.8 and "mine" to 0.
    static void ResetSoundSettings(Profile* profile);
    // The nine bindings to their defaults, except "prev", which becomes the
    // scan code of 'V'.
    static void ResetKeys(Profile* profile);
    // Makes a new profile from another: empty nickname and digests,
    // registered 0, beginner 1; volumes, "mine", the seven race keys, the
    // profile start, track and weather, the ghost settings, camera mode,
    // video race type and page copied from the source (its defaults where
    // it has none).
    static void CopySettings(Profile* from, Profile* to);

    // The best training run of a track in a weather, at most one each,
    // under "trainingraces". Set answers whether all three attributes were
    // written; Get is false when there is none or its race data is empty;
    // Remove removes every such run and answers whether there was one.
    static bool SetTrainingRace(Profile* profile, int trackId, int weather, const Fm3::String& raceData);
    static bool GetTrainingRace(Profile* profile, int trackId, int weather, Fm3::String& raceData);
    static bool RemoveTrainingRaces(Profile* profile, int trackId, int weather);

    // The ghosts chosen for videos under "videoghosts". Get replaces the
    // list by one entry per child in document order (false when there is no
    // "videoghosts"); Set makes "videoghosts" hold exactly one "ghost" per
    // entry, in list order, positioned by its index.
    static bool GetVideoGhosts(Profile* profile, Fm3::Array<VideoGhostParameter>& ghosts);
    static bool SetVideoGhosts(Profile* profile, const Fm3::Array<VideoGhostParameter>& ghosts);

protected:
    // The object of a profile read from the document, and of a new one;
    // null when it cannot be made.
    virtual Profile* CreateLoadedProfile(TiXmlElement* element, const Fm3::String& name) = 0;
    virtual Profile* CreateNewProfile(TiXmlElement* element, const Fm3::String& name) = 0;

private:
    TiXmlDocument* mpDocument;
    TiXmlElement* mpRoot;
    Fm3::Array<Profile*> mProfiles;
};
