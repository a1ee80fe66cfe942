/*
 * Plays 600 pseudo-random steps into a RankingBoard and into a plain list of runs, and after each
 * step compares the board's answers with those worked out anew from the list. The list's Pass is
 * the reference: it keeps nothing between calls, so a slip in what the board carries from step to
 * step shows as a difference. Both sides name a run by its position in the list.
 */
#include "tools/servers/RankingBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using Fm3::RankingBoard;

namespace
{

// The runs as the game server holds them, and the ranking a pass over them
// gives: each player's best valid run at the place (the first of his runs
// with that time), fastest first, equal times in the order of the players'
// first valid runs there.
struct Runs
{
    struct Run
    {
        std::string nickname;
        RankingBoard::Place place;
        int time = 0;
        bool valid = true;
    };
    std::vector<Run> runs;
    std::map<std::string, int> countries;

    // Only runs that are valid now count, so checking a run invalid can bring back the player's
    // slower one, or move him among equal times when it was his first.
    std::vector<RankingBoard::Row> Pass(const RankingBoard::Place& place) const
    {
        std::vector<RankingBoard::Row> rows;
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            const Run& run = runs[i];
            if (!(run.place == place) || !run.valid)
                continue;
            auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.nickname == run.nickname; });
            // An equal later time changes nothing, as the comparison is strict: runs 4, 6 and 9 of
            // one player with 1020, 1010 and 1010 give a row with time 1010 and run 6.
            if (row == rows.end())
                rows.push_back(RankingBoard::Row{run.nickname, run.time, i, 0});
            else if (run.time < row->time)
            {
                row->time = run.time;
                row->run = i;
            }
        }
        // The rows stand in the order of first valid runs here, and the stable sort keeps that
        // order among ties: A 1010, B 1000, C 1010 become B, A, C with ranks 1, 2, 3.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].rank = i + 1;
        return rows;
    }
};

void ExpectSame(const RankingBoard::Row& kept, const RankingBoard::Row& passed, const std::string& what)
{
    EXPECT_EQ(kept.nickname, passed.nickname) << what;
    EXPECT_EQ(kept.time, passed.time) << what;
    EXPECT_EQ(kept.run, passed.run) << what;
    EXPECT_EQ(kept.rank, passed.rank) << what;
}

} // namespace

// Runs arrive at two places (and a tournament that names a track), some are
// checked invalid and valid again, players change their country: after
// every step each question the board answers is what a pass over the runs
// gives.
TEST(RankingBoardTest, EveryAnswerIsWhatAPassOverTheRunsGives)
{
    std::mt19937 random(7);
    RankingBoard board;
    Runs model;
    // The first and third place differ only in the last argument, so a board that mixed a
    // tournament's runs with the track's own would fail.
    const std::vector<RankingBoard::Place> places = {RankingBoard::Place::Of(4, 2, -1),
                                                     RankingBoard::Place::Of(5, 2, -1),
                                                     RankingBoard::Place::Of(4, 2, 3)};
    EXPECT_TRUE(RankingBoard::Place::Of(9, 9, 3) == places[2]) << "a tournament whatever track it names";
    for (int step = 0; step < 600; ++step)
    {
        const int action = static_cast<int>(random() % 10);
        // Seven of ten steps add a run, two flip a check and one changes a country; an empty list
        // forces an add, because the flip takes a remainder by the list's size.
        if (action < 7 || model.runs.empty())
        {
            const std::string nickname = "P" + std::to_string(random() % 12);
            const RankingBoard::Place place = places[random() % places.size()];
            // Few distinct times, so that ties are many.
            const int time = 1000 + static_cast<int>(random() % 8) * 10;
            const bool valid = random() % 5 != 0;
            if (!model.countries.count(nickname))
                model.countries[nickname] = static_cast<int>(random() % 3);
            // The size before push_back is the index the run is about to get; appending first
            // would make the number one too high.
            board.Add(place, nickname, time, model.runs.size(), valid, model.countries[nickname]);
            model.runs.push_back({nickname, place, time, valid});
        }
        else if (action < 9)
        {
            const std::size_t run = random() % model.runs.size();
            model.runs[run].valid = !model.runs[run].valid;
            board.SetValid(run, model.runs[run].valid);
        }
        else
        {
            const std::string nickname = "P" + std::to_string(random() % 12);
            model.countries[nickname] = static_cast<int>(random() % 3);
            board.SetCountry(nickname, model.countries[nickname]);
        }
        for (const RankingBoard::Place& place : places)
        {
            const std::string at = "step " + std::to_string(step) + " place " + std::to_string(place.track);
            const std::vector<RankingBoard::Row> passed = model.Pass(place);
            const std::vector<RankingBoard::Row> top = board.Top(place, 1000);
            ASSERT_EQ(top.size(), passed.size()) << at;
            ASSERT_EQ(board.Count(place), passed.size()) << at;
            for (std::size_t i = 0; i < top.size(); ++i)
            {
                ExpectSame(top[i], passed[i], at + " row " + std::to_string(i));
                ExpectSame(*board.AtRank(place, i + 1), passed[i], at + " rank " + std::to_string(i + 1));
                ExpectSame(*board.Of(place, passed[i].nickname), passed[i], at + " of " + passed[i].nickname);
            }
            EXPECT_EQ(board.Top(place, 3).size(), std::min<std::size_t>(3, passed.size())) << at;
            EXPECT_FALSE(board.AtRank(place, passed.size() + 1)) << at;
            EXPECT_FALSE(board.AtRank(place, 0)) << at;
            for (int country = 0; country < 3; ++country)
            {
                // The rows keep their rank in the full ranking: if ranks 1 and 3 belong to the
                // country, the board must answer 1 and 3, not 1 and 2.
                std::vector<RankingBoard::Row> national;
                for (const RankingBoard::Row& row : passed)
                {
                    if (model.countries.at(row.nickname) == country)
                        national.push_back(row);
                }
                const std::vector<RankingBoard::Row> kept = board.TopOfCountry(place, country, 1000);
                ASSERT_EQ(kept.size(), national.size()) << at << " country " << country;
                for (std::size_t i = 0; i < kept.size(); ++i)
                    ExpectSame(kept[i], national[i], at + " national " + std::to_string(i));
            }
            // Times run from 1000 to 1070 in tens, so these values lie below, above, on and
            // halfway between them.
            for (int wanted : {0, 1000, 1015, 1035, 1040, 1045, 99999})
            {
                const RankingBoard::Row* closest = nullptr;
                for (const RankingBoard::Row& row : passed)
                {
                    // The earlier row stays on a draw: for 1015, times 1010 and 1020 are both 5
                    // away and 1010 wins; among equal times the better rank wins.
                    if (!closest || std::abs(row.time - wanted) < std::abs(closest->time - wanted))
                        closest = &row;
                }
                const std::optional<RankingBoard::Row> kept = board.Closest(place, wanted);
                ASSERT_EQ(kept.has_value(), closest != nullptr) << at;
                if (closest)
                    ExpectSame(*kept, *closest, at + " closest to " + std::to_string(wanted));
            }
        }
    }
}
