#include "engine/runtime/app/AdStatistics.h"

namespace
{

[[maybe_unused]] const bool registered =
    (AdStatistics::RegisterCreator([]() -> AdStatistics* { return new AdStatistics(); }), true);

} // namespace

AdStatistics::AdStatistics() = default;

AdStatistics::~AdStatistics() = default;
