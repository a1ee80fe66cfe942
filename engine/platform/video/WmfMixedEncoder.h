#pragma once

#include "engine/platform/video/VideoEncoder.h"
#include "engine/platform/video/WmfEncoder.h"

namespace Fm3
{

// Writes the video of a replayed race: every frame handed over is encoded
// with a Windows Media video codec, while the music's compressed audio is
// copied under it unchanged, looped for as long as the video runs.
//
// The owner sets size, bit rate, quality, the output name and the audio
// source, calls BeginWriting, WriteFrame once per frame (25 per second) and
// Stop at the end; the audio source and the name must outlive the encoder.
class WmfMixedEncoder : public VideoEncoder, public WmfEncoder
{
public:
    static constexpr std::uint64_t FramePeriod = 400000; // 40 ms

    WmfMixedEncoder();

    void SetSize(std::int32_t width, std::int32_t height);
    void SetBitRate(std::int32_t bitsPerSecond) { mBitRate = bitsPerSecond; }
    void SetHighQuality(bool on) { mHighQuality = on; }
    void SetOutputFileName(const char16_t* name) { mOutputFileName = name; }
    void SetAudioSource(IStream* source) { mpAudioSource = source; }

    // Sets everything up and starts writing; false when already writing or
    // when a step fails.
    bool BeginWriting();
    // Writes the audio that is due, then the frame: width x height pixels of
    // 3 bytes (BGR), bottom row first, rows following each other directly.
    bool WriteFrame(const std::uint8_t* frame);
    // Ends the file and releases everything: true when the file was
    // finished; false when it was not writing or the file could not be ended.
    bool Stop();
    bool IsWriting() const { return mWriting; }

    bool Encode() override;
    bool Initialize() override;
    bool Shutdown() override;
    bool OpenAudioSource() override;
    IWMStreamConfig* CreateVideoStreamConfig() override;
    IWMStreamConfig* CreateAudioStreamConfig() override;
    bool ConfigureVideoInput() override;
    bool ConfigureAudioInput() override;
    bool AllocateVideoBuffer() override;
    bool AllocateAudioBuffer() override;
    bool ReleaseVideoBuffer() override;
    bool ReleaseAudioBuffer() override;
    bool WriteVideoSample(std::uint64_t time, std::uint32_t flags) override;
    bool WriteAudioSample(std::uint64_t time, std::uint32_t flags) override;
    bool FillVideoSample(std::uint64_t frame, std::uint64_t& time, std::uint64_t& duration, std::uint32_t& flags,
                         bool& moreVideo) override;
    bool ReadAudioSample(std::uint64_t& time, std::uint64_t& duration, std::uint32_t& flags,
                         bool& rewound) override;
    void SetVideoSource(const std::uint8_t* frame, bool owned) override;
    bool MayContinue() override;

    // Bytes of one picture row as the writer's input declares it: 3 bytes
    // a pixel, rounded up to a multiple of 4.
    static std::int64_t RowPitch(std::int32_t width) { return (3 * static_cast<std::int64_t>(width) + 3) & ~3LL; }

protected:
    std::int32_t mWidth = 640;
    std::int32_t mHeight = 480;
    std::int32_t mBitRate = 700000;
    bool mWriting = false;
    bool mHighQuality = false;
    // The music gave no sample it could read again: no more audio is written.
    bool mAudioEnded = false;
    const std::uint8_t* mpVideoSource = nullptr;
    bool mOwnsVideoSource = true;
    IWMCodecInfo3* mpCodecInfo = nullptr;
    IWMSyncReader* mpAudioReader = nullptr;
    IStream* mpAudioSource = nullptr;
};

} // namespace Fm3
