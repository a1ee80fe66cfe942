#pragma once

#include "engine/foundation/core/String.h"
#include "engine/services/sound/Source.h"

namespace Fm3
{

// Sound data read whole from a file and handed to the device as one sample.
class Sample : public Source
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit Sample(const String& fileName = String());
    // Leaves its renderer.
    ~Sample() override;

    // Stream form after the source part: the file name.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // Relative to the sound search paths, or a path of its own when plain.
    String fileName;
    // Read straight from the file system: no search paths, no descrambling.
    // Not streamed.
    bool plainFile;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Sample)
