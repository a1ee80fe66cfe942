/*
 * Keeps the rows of each place in a balanced tree sorted by time that also counts positions, so a
 * rank or the n-th row is found without a walk over the rows. A Board holds several structures
 * that describe the same rows and change together through Remove and Insert. Add adjusts a row
 * directly when a run arrives, while SetValid flips a run's flag and rebuilds the row from the
 * player's runs. The maps owners and placesOf lead from a run's index or a nickname back to the
 * boards concerned.
 */
#include "tools/servers/RankingBoard.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <climits>
#include <iterator>

namespace Fm3
{

namespace
{

// A row's place in the order: its time, then the index of the player's
// first valid run at the place (which no other player's row shares).
using Key = std::pair<int, std::size_t>;
using Order = __gnu_pbds::tree<Key, std::string, std::less<Key>, __gnu_pbds::rb_tree_tag,
                               __gnu_pbds::tree_order_statistics_node_update>;
using CountryOrder = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                      __gnu_pbds::tree_order_statistics_node_update>;

} // namespace

// One place's rows, in order and by country, and each player's runs there.
struct RankingBoard::Board
{
    struct Player
    {
        int country = 0;
        // The player's runs at the place: index, time, whether valid.
        std::vector<std::tuple<std::size_t, int, bool>> runs;
        // Set exactly while the player has a row. The second part is his first valid run, not the
        // run of the time: run 4 at 90 and run 9 at 80 give the key {80, 4} with 9 as the best
        // run.
        std::optional<Key> key;
        std::size_t best = 0;
    };

    Order order;
    // Holds keys alone; name, run and overall rank are looked up through order and bestRun.
    std::map<int, CountryOrder> byCountry;
    std::unordered_map<std::string, Player> players;
    // The run each row's time is of, by the row's key.
    std::map<Key, std::size_t> bestRun;

    // The row is found by the player's key and country, so both must still be those it was
    // inserted with. His runs stay.
    void Remove(Player& player)
    {
        if (!player.key)
            return;
        order.erase(*player.key);
        byCountry[player.country].erase(*player.key);
        bestRun.erase(*player.key);
        player.key.reset();
    }
    // Expects a player without a row: an old key still in the trees would remain there as a second
    // row.
    void Insert(const std::string& nickname, Player& player, const Key& key, std::size_t best)
    {
        player.key = key;
        player.best = best;
        order.insert({key, nickname});
        byCountry[player.country].insert(key);
        bestRun[key] = best;
    }
    // The player's row from all his runs.
    void Recompute(const std::string& nickname, Player& player)
    {
        Remove(player);
        std::optional<std::size_t> first;
        std::optional<std::pair<int, std::size_t>> best;
        for (const auto& [run, time, valid] : player.runs)
        {
            if (!valid)
                continue;
            first = std::min(first.value_or(run), run);
            // Runs 3 at 50, 7 at 45 and 9 at 45 give first = 3 and best = {45, 7}, so the row gets
            // the key {45, 3}. Without a valid run the player is left with no row.
            if (!best || time < best->first || (time == best->first && run < best->second))
                best = std::make_pair(time, run);
        }
        if (best)
            Insert(nickname, player, Key{best->first, *first}, best->second);
    }
    Row RowAt(Order::const_iterator at) const
    {
        // order_of_key counts the keys before this one, 0 for the fastest, hence the + 1. The
        // iterator must not be the end.
        return Row{at->second, at->first.first, bestRun.at(at->first), order.order_of_key(at->first) + 1};
    }
};

RankingBoard::RankingBoard() = default;
RankingBoard::~RankingBoard() = default;

RankingBoard::Place RankingBoard::Place::Of(int track, int weather, int tournament)
{
    // Of(5, 2, 7) gives {0, 0, 7} and Of(5, 2, -1) gives {5, 2, -1}, so the runs of one tournament
    // share one board.
    return tournament >= 0 ? Place{0, 0, tournament} : Place{track, weather, -1};
}

RankingBoard::Board* RankingBoard::Find(const Place& place) const
{
    const auto found = boards.find(place);
    return found == boards.end() ? nullptr : found->second.get();
}

// Relies on run indices that rise from call to call: the direct path keeps the first valid index
// it saw as the tie-breaker, whereas Recompute takes the smallest.
void RankingBoard::Add(const Place& place, const std::string& nickname, int time, std::size_t run, bool valid,
                       int country)
{
    std::unique_ptr<Board>& board = boards[place];
    if (!board)
        board = std::make_unique<Board>();
    // Noted for invalid runs too, so that SetValid can find them later.
    owners[run] = {place, nickname};
    placesOf[nickname].insert(place);
    auto [at, added] = board->players.try_emplace(nickname);
    Board::Player& player = at->second;
    // The country counts only at the player's first run on this board; later changes come through
    // SetCountry.
    if (added)
        player.country = country;
    player.runs.emplace_back(run, time, valid);
    if (!valid)
        return;
    // A later run only moves the row when it is faster.
    if (!player.key)
        board->Insert(nickname, player, Key{time, run}, run);
    else if (time < player.key->first)
    {
        // Built before Remove, which resets player.key. The tie-breaker stays: {90, 4} beaten by
        // run 9 at 80 becomes {80, 4}.
        const Key key{time, player.key->second};
        board->Remove(player);
        board->Insert(nickname, player, key, run);
    }
}

void RankingBoard::SetValid(std::size_t run, bool valid)
{
    const auto owner = owners.find(run);
    if (owner == owners.end())
        return;
    Board* board = Find(owner->second.first);
    Board::Player& player = board->players.at(owner->second.second);
    for (auto& entry : player.runs)
    {
        if (std::get<0>(entry) == run)
            std::get<2>(entry) = valid;
    }
    // The changed run may have been the best or the first valid one, and its successor is known
    // only from a pass over the player's runs.
    board->Recompute(owner->second.second, player);
}

void RankingBoard::SetCountry(const std::string& nickname, int country)
{
    const auto places = placesOf.find(nickname);
    if (places == placesOf.end())
        return;
    for (const Place& place : places->second)
    {
        Board* board = Find(place);
        Board::Player& player = board->players.at(nickname);
        if (player.country == country)
            continue;
        // Only the national trees depend on the country; the key and the overall order stay. A
        // player without a row just has the new country noted for his next Insert.
        if (player.key)
        {
            board->byCountry[player.country].erase(*player.key);
            board->byCountry[country].insert(*player.key);
        }
        player.country = country;
    }
}

std::vector<RankingBoard::Row> RankingBoard::Top(const Place& place, std::size_t limit) const
{
    std::vector<Row> rows;
    const Board* board = Find(place);
    if (!board)
        return rows;
    for (auto at = board->order.begin(); at != board->order.end() && rows.size() < limit; ++at)
        rows.push_back(Row{at->second, at->first.first, board->bestRun.at(at->first), rows.size() + 1});
    return rows;
}

std::vector<RankingBoard::Row> RankingBoard::TopOfCountry(const Place& place, int country, std::size_t limit) const
{
    std::vector<Row> rows;
    const Board* board = Find(place);
    const auto national = board ? board->byCountry.find(country) : decltype(board->byCountry)::const_iterator{};
    // Without a board, national is an empty iterator, and the test of board comes first so that it
    // is not compared.
    if (!board || national == board->byCountry.end())
        return rows;
    for (auto at = national->second.begin(); at != national->second.end() && rows.size() < limit; ++at)
        rows.push_back(board->RowAt(board->order.find(*at)));
    return rows;
}

std::optional<RankingBoard::Row> RankingBoard::Of(const Place& place, const std::string& nickname) const
{
    const Board* board = Find(place);
    if (!board)
        return std::nullopt;
    const auto player = board->players.find(nickname);
    if (player == board->players.end() || !player->second.key)
        return std::nullopt;
    return board->RowAt(board->order.find(*player->second.key));
}

std::optional<RankingBoard::Row> RankingBoard::AtRank(const Place& place, std::size_t rank) const
{
    const Board* board = Find(place);
    // Refusing rank 0 keeps rank - 1 from wrapping round; find_by_order counts from 0.
    if (!board || rank < 1 || rank > board->order.size())
        return std::nullopt;
    return board->RowAt(board->order.find_by_order(rank - 1));
}

std::optional<RankingBoard::Row> RankingBoard::Closest(const Place& place, int time) const
{
    const Board* board = Find(place);
    if (!board || board->order.empty())
        return std::nullopt;
    // The first row at or after the time, and the first of the rows of the
    // time just before it.
    const auto after = board->order.lower_bound(Key{time, 0});
    if (after == board->order.begin())
        return board->RowAt(after);
    // The board is not empty and after is not its first row, so a row before it exists even when
    // after is the end.
    const int before = std::prev(after)->first.first;
    const auto earlier = board->order.lower_bound(Key{before, 0});
    // A tie goes to the faster row: between 80 and 90, a time of 85 gives 5 <= 5 and so 80. The
    // differences are taken in long long because that of two ints may not fit an int.
    if (after == board->order.end() ||
        static_cast<long long>(time) - before <= static_cast<long long>(after->first.first) - time)
        return board->RowAt(earlier);
    return board->RowAt(after);
}

std::size_t RankingBoard::Count(const Place& place) const
{
    const Board* board = Find(place);
    return board ? board->order.size() : 0;
}

void RankingBoard::Visit(const Place& place, const std::function<bool(const Row&)>& visit) const
{
    const Board* board = Find(place);
    if (!board)
        return;
    std::size_t rank = 0;
    for (auto at = board->order.begin(); at != board->order.end(); ++at)
    {
        if (!visit(Row{at->second, at->first.first, board->bestRun.at(at->first), ++rank}))
            return;
    }
}

} // namespace Fm3
