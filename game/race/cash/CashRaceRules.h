#pragma once

#include <cstdint>
#include <string>

namespace Fm3
{
class Avatar;
class Event;
class GuiDialog;
class MmxConnection;
class ModeState;
} // namespace Fm3
class CashMode;
class RaceData;

// What the cash race states share: the shown deadline of a confirmed game,
// the connection to the cash-game server, the racers' names and flags in the
// HUD lines, and the events every race state treats alike.
class CashRaceRules
{
public:
    // The countdown shows at most this many seconds after the race start.
    static constexpr double MaxOnlineSeconds = 240.0;

    // Application seconds held as a whole number inside the int32 range
    // (the deadline is the most negative double until a game is confirmed).
    static std::int32_t WholeSeconds(double seconds);
    // The deadline the countdown shows: the game's deadline, at most
    // MaxOnlineSeconds after now, in whole seconds.
    static std::int32_t ShownDeadline(double deadline, double now);
    // The running application's time in seconds; 0 without one.
    static double ApplicationTime();

    // A new session that the server has not confirmed within this many
    // seconds counts as failed: the server cannot be reached, or it has
    // changed (a restart with new keys).
    static constexpr double OpenTimeLimit = 10.0;

    // The game's connection to the cash-game server; null without one.
    static Fm3::MmxConnection* Connection();
    // Watches a session a state opened: since is the application time of
    // the Open (below 0 when nothing is watched). True once, with an error
    // line, when the connection is still not open OpenTimeLimit seconds
    // later, or at once when the open failed on both transports; an open
    // connection, or the failure, ends the watch.
    static bool OpenTimedOut(double& since, Fm3::MmxConnection* connection);
    // A new encrypted session in place of the broken or closed one, whose
    // first batch logs the active profile in for the owner (which takes the
    // login's answer).
    static void Relogin(Fm3::ModeState* owner, Fm3::MmxConnection* connection);

    // The racer's player name: its own run's, else its recorded run's.
    static std::u16string PlayerName(Fm3::Avatar* racer);
    // The country flag of the run's player in the line's "flag".
    static void ShowFlag(Fm3::GuiDialog* line, const RaceData* run);

    // A lost or closed connection to the cash-game server.
    static bool IsConnectionLoss(const Fm3::Event* event);
    // A message the cash-game server pushed.
    static bool IsPush(const Fm3::Event* event);
    // A lost connection takes the mode to the bad-connection state, a push
    // is dropped: true for either, the state has nothing more to do with it.
    static bool TakeServerEvent(CashMode* mode, const Fm3::Event* event);
    // Escape let go on the keyboard.
    static bool IsEscape(const Fm3::Event* event);
};
