/*
 * Defines the destructor where SoundLoader is a complete type, for the Pointer member's release.
 */
#include "engine/services/sound/SourceBinding.h"

#include "engine/services/sound/SoundLoader.h"

namespace Fm3
{

SourceBinding::~SourceBinding() = default;

} // namespace Fm3
