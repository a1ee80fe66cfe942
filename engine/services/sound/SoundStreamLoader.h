#pragma once

#include "engine/services/sound/SoundLoader.h"

namespace Fm3
{

// The loader of a stream source. It reads nothing, so a stream source never
// gets data.
class SoundStreamLoader : public SoundLoader
{
    FM3_DECLARE_TYPE

public:
    SoundStreamLoader(FileIO* fileAccess, SourceBinding* binding, SoundRenderer* renderer);
    ~SoundStreamLoader() override;

    // Asks the renderer to open the stream; false without renderer or
    // binding.
    bool OpenStream();
};

} // namespace Fm3
