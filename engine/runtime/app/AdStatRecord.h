#pragma once

#include <cstdint>

namespace Fm3
{

// One measured ad as the advertising statistics hand it over to a player's
// profile: a race ad's rectangle or a menu ad.
struct AdStatRecord
{
    std::int32_t group = 0;
    // The race ad's id; 127 + the ad's id for a menu ad.
    std::int32_t keyPart = 0;
    // Seconds shown.
    float time = 0.0f;
    std::int32_t impressions = 0;
    // The seconds shown while the ad's group held each fifth of the visible
    // ad space (0: below 0.2, ..., 4: from 0.8 on).
    float shares[5] = {};
    // The world x and z of the rectangle's centre; 0 for a menu ad.
    float centreX = 0.0f;
    float centreZ = 0.0f;
    float reserved = 0.0f;
};

} // namespace Fm3
