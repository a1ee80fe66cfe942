#pragma once

#include "engine/services/sound/SoundLoader.h"

namespace Fm3
{

class String;

// Reads a sample's file whole and hands the file image to the renderer,
// which makes the device sample from it.
class SampleLoader : public SoundLoader
{
    FM3_DECLARE_TYPE

public:
    SampleLoader(FileIO* fileAccess, SourceBinding* binding, SoundRenderer* renderer);
    ~SampleLoader() override;

    // Reads the file through the search paths (descrambled as installed data
    // is), or straight from the file system when the sample is a plain file.
    // False with an error line when it cannot be read or is empty. True once
    // the data went to the renderer, whether or not the device took it (the
    // sample handle tells).
    bool LoadSound(const String& fileName);

    // The task body: loads the sample of the loader's source binding. Always
    // true; a failure has its own log line.
    static bool Task(Object* loader);
};

} // namespace Fm3
