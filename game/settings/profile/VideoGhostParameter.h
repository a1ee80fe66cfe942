#pragma once

#include <cstdint>
#include <string>

// One ghost chosen for a race video: the ghost's name, its place in the
// list and whether it is a training run of the player's own.
struct VideoGhostParameter
{
    std::u16string name;
    std::int32_t position = 0;
    std::int32_t training = 0;
};
