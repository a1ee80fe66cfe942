/*
 * Defines the source binding's destructor where the sound loader's header is included.
 */
#include "engine/platform/services/sound/SourceBinding.h"

#include "engine/platform/services/sound/SoundLoader.h"

namespace Fm3
{

SourceBinding::~SourceBinding() = default;

} // namespace Fm3
