/*
 * Holds the one out-of-line definition of ChannelBinding's virtual destructor.
 */
#include "engine/services/sound/ChannelBinding.h"

namespace Fm3
{

ChannelBinding::~ChannelBinding() = default;

} // namespace Fm3
