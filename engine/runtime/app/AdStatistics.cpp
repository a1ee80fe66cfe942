/*
 * Gives AdStatistics a form that measures nothing: the calls taking ads, times and frames have
 * empty bodies, and CollectRecords answers an empty array. During static initialisation it also
 * offers a creator for this class.
 */
#include "engine/runtime/app/AdStatistics.h"

namespace
{

// The comma expression runs the registration first and then yields true.
[[maybe_unused]] const bool registered =
    (AdStatistics::RegisterDefaultCreator([]() -> AdStatistics* { return new AdStatistics(); }), true);

} // namespace

AdStatistics::AdStatistics() = default;

AdStatistics::~AdStatistics() = default;

void AdStatistics::SetScene(Fm3::Node*, Fm3::Renderer*) {}

void AdStatistics::RemoveRaceAds() {}

void AdStatistics::AddRaceAd(int, int, const Fm3::String&, const float[4]) {}

void AdStatistics::SetGroupName(int, const Fm3::String&) {}

void AdStatistics::CreateDebugGeometry() {}

void AdStatistics::Update(Fm3::Camera*, double) {}

void AdStatistics::Reset() {}

void AdStatistics::PrintDebugOutput() {}

void AdStatistics::ToggleDebugDisplay() {}

void AdStatistics::StartMenuAd(int, int, double) {}

void AdStatistics::EndMenuAd(int, int, double) {}

void AdStatistics::AddMenuAdTime(int, int, double) {}

Fm3::Array<Fm3::AdStatRecord> AdStatistics::CollectRecords()
{
    return Fm3::Array<Fm3::AdStatRecord>();
}
