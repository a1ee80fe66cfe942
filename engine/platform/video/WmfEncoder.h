#pragma once

#include "compat/media/MediaInterfaces.h"

namespace Fm3
{

// A writer of Windows Media files: the steps of setting up the streams and
// of writing their samples, and the batch encode that drives them. Times
// are in units of 100 ns.
class WmfEncoder
{
public:
    virtual ~WmfEncoder() = default;

    // Batch encode: video and audio interleaved until neither may continue.
    virtual bool Encode();
    // Enters the media runtime, makes the profile manager and an empty
    // profile; false when a step fails.
    virtual bool Initialize();
    // Releases the profile and its manager and leaves the runtime.
    virtual bool Shutdown();
    virtual bool OpenAudioSource() = 0;
    // A new stream configuration (the caller's reference), or null.
    virtual IWMStreamConfig* CreateVideoStreamConfig() = 0;
    virtual IWMStreamConfig* CreateAudioStreamConfig() = 0;
    virtual bool ConfigureVideoInput() = 0;
    virtual bool ConfigureAudioInput() = 0;
    virtual bool AllocateVideoBuffer() = 0;
    virtual bool AllocateAudioBuffer() = 0;
    virtual bool ReleaseVideoBuffer() = 0;
    virtual bool ReleaseAudioBuffer() = 0;
    virtual bool WriteVideoSample(std::uint64_t time, std::uint32_t flags) = 0;
    virtual bool WriteAudioSample(std::uint64_t time, std::uint32_t flags) = 0;
    // Fills the video sample with frame n; false when there is no frame.
    // moreVideo false: no video may follow.
    virtual bool FillVideoSample(std::uint64_t frame, std::uint64_t& time, std::uint64_t& duration,
                                 std::uint32_t& flags, bool& moreVideo) = 0;
    // Reads the next audio sample; false when none can be read. rewound:
    // the source started again from its beginning for this sample.
    virtual bool ReadAudioSample(std::uint64_t& time, std::uint64_t& duration, std::uint32_t& flags,
                                 bool& rewound) = 0;
    virtual void SetVideoSource(const std::uint8_t* frame, bool owned) = 0;
    // Whether another pass may follow the end of the samples.
    virtual bool MayContinue() = 0;

protected:
    // Opens the audio, adds the streams to the profile, creates and
    // configures the writer and sets the author; false at the first failure.
    bool SetUpWriter();
    // The batch loop after the set-up: true when it ended well.
    bool RunBatch();

    IWMProfileManager* mpProfileManager = nullptr;
    IWMProfile* mpProfile = nullptr;
    IWMWriter* mpWriter = nullptr;
    INSSBuffer* mpVideoSample = nullptr;
    INSSBuffer* mpAudioSample = nullptr;

    std::uint64_t mVideoFrameCount = 0;
    std::uint64_t mAudioSampleCount = 0;
    std::uint64_t mAudioDuration = 0;
    std::uint64_t mVideoDuration = 0;
    std::uint64_t mPreviousVideoTime = 0;
    std::uint64_t mPreviousVideoDuration = 0;
    std::uint64_t mPreviousAudioTime = 0;
    std::uint64_t mPreviousAudioDuration = 0;
    std::uint64_t mVideoTime = 0;
    std::uint64_t mAudioTime = 0;
    std::uint64_t mAudioLoopOffset = 0;
    const char16_t* mOutputFileName = nullptr; // not owned
};

} // namespace Fm3
