/*
 * Supplies the neutral base behaviour that lets race modes run without a full application behind
 * them: queries answer with empty, null, zero or fixed values, and commands do nothing. Two
 * functions hold real logic on top of the virtual ones. ShowFlag asks the overridable
 * GetFlagSource for a picture and puts it into a dialog line, and SaveProfiles reaches the
 * installed host through the static accessor and saves whatever configuration that host returns.
 */
#include "game/race/app/RaceHost.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/record/RaceData.h"
#include "game/settings/profile/ProfileConfig.h"

RaceHost::~RaceHost() = default;

bool RaceHost::GetTrack(int, Track&)
{
    return false;
}

// Callers get their array back as they passed it: the contract is to append, so adding nothing
// means there are no files, and entries already present stay.
void RaceHost::GetEcoModelFiles(int, Fm3::Array<Fm3::String>&)
{
}

Fm3::String RaceHost::GetMusicFile(int)
{
    return Fm3::String();
}

Fm3::String RaceHost::GetSoundFile()
{
    return Fm3::String();
}

Fm3::String RaceHost::GetEditionName()
{
    return Fm3::String();
}

float RaceHost::GetViewDistanceMetres()
{
    return 1000.0f;
}

void RaceHost::GetEcoSystems(int, std::vector<EcoSystemSetting>&)
{
}

bool RaceHost::GetSkierShadowColor(int, bool, Fm3::ColorRGBA&)
{
    return false;
}

void RaceHost::ApplySceneReplacements(Fm3::Node*, int, const Fm3::String&)
{
}

int RaceHost::GetParticleLevel()
{
    return 0;
}

void RaceHost::SetQualitySettings(const int[6])
{
}

void RaceHost::SetParticleSetting(int)
{
}

int RaceHost::GetSceneryLevel()
{
    return -1;
}

bool RaceHost::GetVideoFiles(Fm3::String&, Fm3::String&, Fm3::String&)
{
    return false;
}

bool RaceHost::IsHqVideo() const
{
    return false;
}

Fm3::Pointer<RaceData> RaceHost::GetPilotRun(int, int, int)
{
    return nullptr;
}

float RaceHost::GetMusicVolume()
{
    return 1.0f;
}

float RaceHost::GetAvatarVolume()
{
    return 1.0f;
}

int RaceHost::GetHint()
{
    return 0;
}

void RaceHost::SetHint(int)
{
}

int RaceHost::GetKeyCamera()
{
    return 0;
}

int RaceHost::GetVideoFocus()
{
    return 0;
}

void RaceHost::SetVideoFocus(int)
{
}

int RaceHost::GetVideoCamera()
{
    return 0;
}

const Fm3::String* RaceHost::GetFlagSource(const Fm3::String&)
{
    return nullptr;
}

void RaceHost::ShowFlag(Fm3::GuiDialog* line, const Fm3::String& edition)
{
    // Built on the first call and shared by later ones, so the id string is not constructed again
    // for each line.
    static const Fm3::String flagId("flag");
    // A null line skips the lookup. The base GetFlagSource returns null too, so a host that does
    // not override it leaves the line's present picture alone.
    const Fm3::String* source = line ? GetFlagSource(edition) : nullptr;
    if (!source)
        return;
    // A new copy of the same picture would only cost the frame its memory.
    auto* shown = static_cast<Fm3::GuiImage*>(line->FindElement(flagId, Fm3::GuiImage::ClassType()));
    // When the line has no such element, shown is null and control goes on to SetElementImage
    // instead of returning here.
    if (shown && shown->ShowsPicture(line->GetGuiSystem(), *source))
        return;
    line->SetElementImage(flagId, *source);
}

bool RaceHost::GetShowGhosts()
{
    return true;
}

ProfileConfig* RaceHost::GetProfileConfig()
{
    return nullptr;
}

Profile* RaceHost::GetActiveProfile()
{
    return nullptr;
}

Fm3::NetworkSession* RaceHost::GetSession()
{
    return nullptr;
}

void RaceHost::AddPlayStatistics(const Fm3::OfflineStatRecord&)
{
}

void RaceHost::StoreAdStatistics(AdStatistics*, int, bool)
{
}

Fm3::LoadingScreen* RaceHost::GetLoadingScreen()
{
    return nullptr;
}

void RaceHost::LoadPictureScreen(const Fm3::String&)
{
}

Fm3::LoadingScreen* RaceHost::GetPictureScreen(const Fm3::String&)
{
    return nullptr;
}

void RaceHost::LoadAvatarTextures(Fm3::StateLoadingLegacy&)
{
}

void RaceHost::LoadSkierScene(Fm3::StateLoadingLegacy&)
{
}

void RaceHost::DrawGui()
{
}

Fm3::GuiElement* RaceHost::CreateDialog(const Fm3::String&, bool, int, bool)
{
    return nullptr;
}

void RaceHost::ShowMessageBox(const Fm3::String&)
{
}

void RaceHost::SwitchToMenu()
{
}

void RaceHost::SwitchToMenuWithMessage(const Fm3::String&)
{
    // The base version drops the text but still leaves the race. The call is virtual, so a host
    // that overrides only SwitchToMenu gets its own switch here as well.
    SwitchToMenu();
}

Fm3::String RaceHost::GetLoginVersionHash()
{
    return Fm3::String();
}

void RaceHost::ResetMuxServer()
{
}

void RaceHost::PlayMenuMusic(bool)
{
}

void RaceHost::SetCodeText(const std::u16string&)
{
}

int RaceHost::GetSkiStyleCount()
{
    return 0;
}

Fm3::Pointer<Fm3::Node> RaceHost::CreateSki(int)
{
    return Fm3::Pointer<Fm3::Node>();
}

bool RaceHost::ApplyAvatarAppearance(Fm3::Node*, int, int, float, float, const int[3], bool, bool)
{
    return false;
}

Fm3::String RaceHost::GetCommandName(Fm3::GuiElement*)
{
    return Fm3::String();
}

void RaceHost::CloseElement(Fm3::GuiElement*)
{
}

// Being static, it has no host of its own and must ask Get(). The configuration comes through the
// virtual GetProfileConfig, so a host that keeps the base answer of null saves nothing.
void RaceHost::SaveProfiles()
{
    RaceHost* host = Get();
    if (ProfileConfig* config = host ? host->GetProfileConfig() : nullptr)
        config->Save();
}
