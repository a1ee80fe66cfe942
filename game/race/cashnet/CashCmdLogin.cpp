/*
 * Builds the login request and reads its reply. Create collects the values from the running
 * application, its configuration and the profile, picks one of two password digests, and hands
 * everything to the constructor, which adds the pairs in a fixed order. ParseResponse later takes
 * the reply's texts once the common check has passed with code 0.
 */
#include "game/race/cashnet/CashCmdLogin.h"

#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(CashCmdLogin, "CashCmdLogin", CashCommand)

CashCmdLogin::CashCmdLogin(Fm3::ModeState* owner, const std::u16string& nick, const Fm3::String& password,
                           int developer, const Fm3::String& versionHash, const Fm3::String& language,
                           const Fm3::String& edition, const Fm3::String& installationId,
                           const Fm3::String& hardwareInfo)
    : CashCommand(owner, "login")
{
    AddText("nick", nick);
    AddString("password", password);
    AddInt("developer", developer);
    AddString("versionhash", versionHash);
    AddInt("physicsversion", PhysicsVersion);
    AddString("language", language);
    AddString("edition", edition);
    AddString("installationid", installationId);
    AddString("hardwareinfo", hardwareInfo);
}

CashCmdLogin::~CashCmdLogin() = default;

CashCmdLogin* CashCmdLogin::Create(Fm3::ModeState* owner, Profile* profile, const Fm3::String& versionHash,
                                   bool cashModeLogin)
{
    // Each step tolerates a null before it: without a system, application or parameter list,
    // edition and language are sent as empty strings.
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    Fm3::ParameterList* parameters = application ? application->GetParameters() : nullptr;
    const Fm3::String edition = parameters ? parameters->GetValue(Fm3::String("edition")) : Fm3::String();
    const Fm3::String language = parameters ? parameters->GetValue(Fm3::String("language")) : Fm3::String();

    auto* config = application ? dynamic_cast<AppConfig*>(application->GetAppConfig()) : nullptr;
    int onlineModes = 0;
    // The number counts only when GetOnlineModes answers true, and only the value 2 selects the
    // legacy digest.
    const bool legacyModes = config && config->GetOnlineModes(onlineModes) && onlineModes == 2;
    // With "K4" the legacy digest is used only for a cash mode login; the 2 above selects it for
    // other logins too.
    const bool legacy = legacyModes || (cashModeLogin && edition == Fm3::String("K4"));
    Fm3::String digest;
    Fm3::String legacyDigest;
    // Both digests are fetched, but just one of them goes into the request.
    ProfileConfig::GetPasswords(profile, digest, legacyDigest);

    return new CashCmdLogin(owner, ProfileConfig::GetNickname(profile), legacy ? legacyDigest : digest,
                            Fm3::System::IsTestServer() ? 1 : 0, versionHash, language, edition,
                            system ? system->GetInstallationId() : Fm3::String(),
                            Fm3::NetworkSession::HardwareInfoText());
}

bool CashCmdLogin::ParseResponse()
{
    const bool checked = CashCommand::ParseResponse();
    if (!checked || errorCode != 0)
        return checked;
    // A successful reply without "motd" is refused, whereas a missing "depositurl" leaves the
    // address empty.
    if (!ReadText("motd", motd))
        return false;
    ReadString("depositurl", depositUrl);
    return true;
}
