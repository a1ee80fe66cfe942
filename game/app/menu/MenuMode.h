#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "engine/runtime/mode/Mode.h"

#include <cstdint>
#include <memory>

class Game;
class Profile;

namespace Fm3
{
class GameSession;
class GuiHUD;
class NetworkRequest;
} // namespace Fm3

// The game's front end: every screen outside a race is one of its states.
// The mode keeps the three advertising banners of the menu background open,
// uploads the play and advertising statistics the active profile stored
// offline (from its second activation on), draws the menu background under
// the GUI and routes events and commands to its one active state. The states
// read and write its fields directly.
class MenuMode : public Fm3::Mode
{
public:
    // The race types the menus choose between.
    static constexpr int RaceTraining = 0;
    static constexpr int RaceQualifying = 1;
    static constexpr int RaceTournament = 2;
    static constexpr int RaceCash = 3;

    // Registers the 21 menu states.
    MenuMode();
    ~MenuMode() override;

    void Update(double frameTime) override;
    // The edition's menu background, then the GUI.
    void Draw() override;
    // The reply to the statistics upload is the mode's own; everything else
    // goes to the mode's states.
    void OnEvent(Fm3::Event* event) override;
    void OnCommand(Fm3::GuiElement* command) override;
    // Counts the activation, uploads the stored statistics from the second
    // activation on, opens the banners that are not open, starts at the
    // loading state and plays the menu music.
    void Activate() override;
    // Closes the banners, leaves the states and stops the menu music.
    void Deactivate() override;
    // Mode::SetState, noted in the log (debug level) with the state's name.
    void SetState(const Fm3::Rtti* type) override;

    // The banners of the menu background. The top and bottom ones sit
    // centred, the skier banner at the left and bottom; each opens only
    // when it is not open. Closing is without animation.
    void OpenTopBanners();
    void OpenSkierBanner();
    void CloseTopBanners();
    void CloseSkierBanner();

    // The running game; null when the running application is none.
    static Game* GetGame();
    // The running menu mode: the game's; null without one.
    static MenuMode* Get();
    // Logs the game's session in as the profile, with the options "edition"
    // and "language", the profile's password digest, the legacy digest given
    // and the game's version hash; the session (null without a game or one).
    static Fm3::GameSession* SetSessionLogin(Profile* profile, const Fm3::String& legacyDigest);

    // The data the states share.
    std::int32_t raceType;
    bool videoFlag;
    bool optionsFlag;
    Fm3::GuiHUD* mpTopBanner;
    Fm3::GuiHUD* mpBottomBanner;
    Fm3::GuiHUD* mpSkierBanner;
    // The statistics upload in flight; null when none is.
    std::shared_ptr<Fm3::NetworkRequest> pendingStatistics;
    std::int32_t activationCount;
    // The records placed in the pending upload.
    Fm3::Array<Fm3::OfflineStatRecord> uploadedRecords;

private:
    // Starts the upload of the active profile's stored statistics, when it
    // holds any.
    void SendOfflineStatistics();
    // True when the event answered the pending upload and was taken.
    bool OnStatisticsReply(Fm3::Event* event);
};
