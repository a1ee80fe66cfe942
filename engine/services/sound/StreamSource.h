#pragma once

#include "engine/foundation/core/String.h"
#include "engine/services/sound/Source.h"

namespace Fm3
{

// Sound data meant to be played from its file as it is read; the renderer
// gives it a loader that reads nothing, so it never plays.
class StreamSource : public Source
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit StreamSource(const String& fileName = String());
    // Leaves its renderer.
    ~StreamSource() override;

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

FM3_REGISTER_FACTORY(::Fm3::StreamSource)
