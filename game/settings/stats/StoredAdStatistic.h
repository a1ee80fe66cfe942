#pragma once

#include <cstdint>

// The advertising statistics of one ad on one track, as a player's profile
// keeps them until they are uploaded: summed over the races and replays
// that showed it.
struct StoredAdStatistic
{
    // The track.
    std::int32_t tid = 0;
    // The ad group.
    std::int32_t gid = 0;
    // The ad's key: a race ad's place on the track, or the menu ad's id.
    std::int32_t aid = 0;
    // Impressions.
    std::int32_t ic = 0;
    // Races and replays counted.
    std::int32_t gs = 0;
    std::int32_t rs = 0;
    // Seconds visible.
    double tt = 0.0;
    // The sum of the share times.
    double ts = 0.0;
    // The share times of the last race (seconds while the ad's group held
    // each fifth of the visible ad space).
    double c[5] = {};
};
