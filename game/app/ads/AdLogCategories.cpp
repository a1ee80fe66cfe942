/*
 * Defines the one shared category object that the header declares.
 */
#include "game/app/ads/AdLogCategories.h"

namespace Fm3
{

LogCategory AdStatisticsLogCategory("adstatistics", 0);

} // namespace Fm3
