#pragma once

#include "game/race/cashnet/CashCommand.h"

class Profile;

// "login": the player's nickname and password digest with the program's
// identity (developer flag, version hash, physics version 1, language,
// edition, installation id, machine description). Its reply carries the
// message of the day and the deposit page's address.
class CashCmdLogin : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    static constexpr int PhysicsVersion = 1;

    CashCmdLogin(Fm3::ModeState* owner, const std::u16string& nick, const Fm3::String& password, int developer,
                 const Fm3::String& versionHash, const Fm3::String& language, const Fm3::String& edition,
                 const Fm3::String& installationId, const Fm3::String& hardwareInfo);
    ~CashCmdLogin() override;

    // The login of a profile as the game sends it: its nickname; the legacy
    // password digest when the edition's "onlinemodes" is 2, or when the
    // cash mode logs in (cashModeLogin) for the edition "K4", else the
    // ordinary digest; developer 1 with the option "testserver"; the
    // application's "language" and "edition", the installation id and the
    // machine description the game server's login sends too.
    static CashCmdLogin* Create(Fm3::ModeState* owner, Profile* profile, const Fm3::String& versionHash,
                                bool cashModeLogin);

    // "motd" is required, "depositurl" optional.
    bool ParseResponse() override;

    const std::u16string& GetMotd() const { return motd; }
    const Fm3::String& GetDepositUrl() const { return depositUrl; }

private:
    std::u16string motd;
    Fm3::String depositUrl;
};
