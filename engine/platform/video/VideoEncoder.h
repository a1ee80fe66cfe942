#pragma once

namespace Fm3
{

// Something that encodes a whole video in one run.
class VideoEncoder
{
public:
    virtual ~VideoEncoder() = default;
    virtual bool Encode() = 0;
};

} // namespace Fm3
