#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Fm3
{

// The game server's rankings, kept up to date as runs arrive and change, so
// that a ranking, a ghost or a player's row is answered without a pass over
// the runs. At each place every player with a valid run has one row: his
// best time, from the first of his runs with that time; rows go fastest
// first, equal times in the order of the players' first valid runs there.
// Runs are named by their index among the server's runs. Not thread-safe:
// the server's lock guards it.
class RankingBoard
{
public:
    // A place as the rankings tell them apart: a tournament (0 or more), or
    // a track and weather.
    struct Place
    {
        int track = 0;
        int weather = 0;
        int tournament = -1;
        // A tournament's place whatever track and weather it names.
        static Place Of(int track, int weather, int tournament);
        auto operator<=>(const Place&) const = default;
    };

    struct Row
    {
        std::string nickname;
        int time = 0;
        // The index of the run the time is of.
        std::size_t run = 0;
        // From 1.
        std::size_t rank = 0;
    };

    RankingBoard();
    ~RankingBoard();
    RankingBoard(const RankingBoard&) = delete;
    RankingBoard& operator=(const RankingBoard&) = delete;

    // The run, the index-th, of the player at the place; it counts while
    // valid. country is the player's.
    void Add(const Place& place, const std::string& nickname, int time, std::size_t run, bool valid, int country);
    // A run added before became valid or invalid.
    void SetValid(std::size_t run, bool valid);
    // The player's country changed (the national lists follow it).
    void SetCountry(const std::string& nickname, int country);

    // The first rows of the place, at most limit of them; of the players of
    // the country only, each with his rank among all.
    std::vector<Row> Top(const Place& place, std::size_t limit) const;
    std::vector<Row> TopOfCountry(const Place& place, int country, std::size_t limit) const;
    std::optional<Row> Of(const Place& place, const std::string& nickname) const;
    std::optional<Row> AtRank(const Place& place, std::size_t rank) const;
    // The row whose time is closest to the time, the first of those as
    // close.
    std::optional<Row> Closest(const Place& place, int time) const;
    std::size_t Count(const Place& place) const;
    // The rows of the place in order until visit returns false.
    void Visit(const Place& place, const std::function<bool(const Row&)>& visit) const;

private:
    struct Board;
    Board* Find(const Place& place) const;

    std::map<Place, std::unique_ptr<Board>> boards;
    // Each run's place and player.
    std::unordered_map<std::size_t, std::pair<Place, std::string>> owners;
    // The places where each player has runs, and his country.
    std::unordered_map<std::string, std::set<Place>> placesOf;
};

} // namespace Fm3
