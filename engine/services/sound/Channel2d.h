#pragma once

#include "engine/services/sound/Channel.h"

namespace Fm3
{

// A channel heard without a place: music, announcements. Beside the channel's
// slides it has a pan slide (-1 left .. 1 right).
class Channel2d : public Channel
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    struct PanSlide
    {
        double seconds = 0.0;
        double from = 0.0;
        double to = 0.0;
        bool pending = false;
    };

    explicit Channel2d(Source* source = nullptr);
    ~Channel2d() override;

    // Stream form after the channel part: doubles reserved, pan seconds,
    // from and to, byte pan pending (33 bytes). Without parameters of its
    // own the stored target pan is applied at once at the next tick.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    PanSlide panSlide;

private:
    double reserved;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Channel2d)
