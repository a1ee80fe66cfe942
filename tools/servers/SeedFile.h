#pragma once

#include <string>

namespace Fm3
{

class CashPlatform;
class GameServer;

// The content the loopback servers start with, read from the seed file the
// demo program records (tournaments, ranked runs, cash opponents; one
// record a line, fields joined by tabs):
//   tournament ID TRACK WEATHER NAME TITLE
//   run NICKNAME TRACK WEATHER TOURNAMENT CREDIT TIME RACEDATA
//   opponent NICKNAME TIME RACEDATA
class SeedFile
{
public:
    // The opponents wait on the platform (kept waiting after each game).
    // A tournament goes to the game server when it has none of that id, a
    // run when its player has none at that place yet (so a server that
    // kept its database gains the runs of a newer seed without twins),
    // each run's player and each opponent with a locked account (that no
    // password opens); a "newgame" then names one of the seed's tracks.
    // False with the reason (file and line) when the file cannot be read or
    // a line is not a record (nothing is added then), or when the server's
    // database does not take a record.
    static bool Load(const std::string& path, GameServer& server, CashPlatform& platform, std::string& error);
};

} // namespace Fm3
