/*
 * Runs a Windows Media encode from set-up to the closing of the file and leaves the sources,
 * stream configurations and buffers to virtual methods. Encode goes through Initialize,
 * SetUpWriter, RunBatch and Shutdown in that order. RunBatch holds the next sample of each stream,
 * writes the one that is due first and fetches its successor. Loop offsets are added to the sample
 * times so that repeated material continues the timeline.
 */
#include "engine/platform/video/WmfEncoder.h"

#include "engine/foundation/log/Log.h"

#include <cstdio>

namespace Fm3
{

namespace
{
constexpr std::uint32_t profileVersion = 0x00090000;
const char16_t author[] = u"Zandoria";
} // namespace

bool WmfEncoder::Encode()
{
    if (!Initialize())
    {
        Shutdown();
        return false;
    }
    if (!SetUpWriter())
    {
        Shutdown();
        return false;
    }
    const bool result = RunBatch();
    // Released before Shutdown, which leaves the COM runtime the writer was made in.
    SafeRelease(mpWriter);
    Shutdown();
    return result;
}

bool WmfEncoder::Initialize()
{
    CoInitialize(nullptr);
    if (Failed(WMCreateProfileManager(&mpProfileManager)))
        return false;
    if (Failed(mpProfileManager->CreateEmptyProfile(profileVersion, &mpProfile)))
    {
        SafeRelease(mpProfileManager);
        return false;
    }
    return true;
}

bool WmfEncoder::Shutdown()
{
    SafeRelease(mpProfile);
    SafeRelease(mpProfileManager);
    CoUninitialize();
    return true;
}

bool WmfEncoder::SetUpWriter()
{
    if (!OpenAudioSource())
        return false;

    IWMStreamConfig* video = CreateVideoStreamConfig();
    if (video == nullptr)
        return false;
    // AddStream is given a configuration whose reference belongs to this method, so it is released
    // whether or not the profile accepted it.
    const HRESULT addedVideo = mpProfile->AddStream(video);
    video->Release();
    if (Failed(addedVideo))
        return false;
    // A null audio configuration is no failure: the profile then holds just the video stream.
    if (IWMStreamConfig* audio = CreateAudioStreamConfig())
    {
        const HRESULT addedAudio = mpProfile->AddStream(audio);
        audio->Release();
        if (Failed(addedAudio))
            return false;
    }

    if (Failed(WMCreateWriter(nullptr, &mpWriter)))
        return false;
    // The writer derives its inputs from the profile, so the profile is set before the two
    // configure calls.
    mpWriter->SetProfile(mpProfile);
    if (mOutputFileName != nullptr)
        mpWriter->SetOutputFilename(mOutputFileName);
    ConfigureVideoInput();
    ConfigureAudioInput();

    IWMHeaderInfo* header = nullptr;
    if (Failed(mpWriter->QueryInterface(InterfaceId::HeaderInfo, reinterpret_cast<void**>(&header))))
        return false;
    // sizeof counts bytes and includes the terminating zero: 9 characters of 2 bytes give 18.
    const HRESULT hr = header->SetAttribute(0, u"Author", WMT_ATTR_DATATYPE::STRING,
                                            reinterpret_cast<const std::uint8_t*>(author), sizeof(author));
    header->Release();
    return Succeeded(hr);
}

bool WmfEncoder::RunBatch()
{
    if (Failed(mpWriter->BeginWriting()))
        return false;
    AllocateVideoBuffer();
    AllocateAudioBuffer();

    std::uint64_t videoOffset = 0;
    std::uint32_t videoFlags = 0;
    std::uint32_t audioFlags = 0;
    bool moreVideo = true;
    bool rewound = false;
    bool audioMayContinue = true;
    if (!FillVideoSample(mVideoFrameCount, mVideoTime, mVideoDuration, videoFlags, moreVideo))
        ReleaseVideoBuffer();
    if (!ReadAudioSample(mAudioTime, mAudioDuration, audioFlags, rewound))
        audioMayContinue = false;

    bool result = true;
    for (;;)
    {
        // The stream that is behind goes next, and video wins a tie. With video at 400 and audio
        // at 500 the frame is written; with video at 800 the audio is.
        if (mVideoTime + videoOffset <= mAudioTime + mAudioLoopOffset && mpVideoSample != nullptr)
        {
            if (!WriteVideoSample(mVideoTime + videoOffset, videoFlags))
            {
                Log::Error("Error while writing video buffer, stream");
                result = false;
                break;
            }
            ++mVideoFrameCount;
            mPreviousVideoTime = mVideoTime;
            mPreviousVideoDuration = mVideoDuration;
            ReleaseVideoBuffer();
            AllocateVideoBuffer();
            // A time lower than the previous frame's means that the source began again, so the
            // length of the finished run goes into videoOffset.
            if (!FillVideoSample(mVideoFrameCount, mVideoTime, mVideoDuration, videoFlags, moreVideo) || !moreVideo)
            {
                // The video ends with the frame written last.
                ReleaseVideoBuffer();
                mVideoTime = mPreviousVideoTime + mPreviousVideoDuration - 1;
            }
            else if (mVideoTime < mPreviousVideoTime)
                videoOffset += mPreviousVideoTime + mPreviousVideoDuration;
            continue;
        }
        if (audioMayContinue && mAudioTime + mAudioLoopOffset <= mVideoTime + videoOffset && mpAudioSample != nullptr)
        {
            if (!WriteAudioSample(mAudioTime + mAudioLoopOffset, audioFlags))
            {
                Log::Error("Error while writing audio buffer.");
                result = false;
                break;
            }
            ++mAudioSampleCount;
            mPreviousAudioTime = mAudioTime;
            mPreviousAudioDuration = mAudioDuration;
            if (!ReadAudioSample(mAudioTime, mAudioDuration, audioFlags, rewound))
            {
                audioMayContinue = false;
                // Holds the ended audio at the last tick it covered. A final sample at 1000
                // lasting 200 gives 1199, so a frame at 1199 is still written and one at 1200 is
                // not.
                mAudioTime = mPreviousAudioTime + mPreviousAudioDuration - 1;
            }
            else if (rewound)
            {
                // The previous times still describe the pass that ended, and its length moves the
                // new pass behind it.
                mAudioLoopOffset += mPreviousAudioTime + mPreviousAudioDuration;
                Log::Info("Audio loop");
            }
            continue;
        }
        // Reached when neither branch could write. MayContinue chooses between closing the file
        // and another pass.
        if (!MayContinue())
        {
            ReleaseVideoBuffer();
            ReleaseAudioBuffer();
            result = Succeeded(mpWriter->EndWriting());
            break;
        }
        ReleaseVideoBuffer();
        ReleaseAudioBuffer();
        AllocateVideoBuffer();
        AllocateAudioBuffer();
        videoOffset += mPreviousVideoTime + mPreviousVideoDuration;
        mAudioLoopOffset += mPreviousAudioTime + mPreviousAudioDuration;
        audioMayContinue = true;
        if (!FillVideoSample(mVideoFrameCount, mVideoTime, mVideoDuration, videoFlags, moreVideo))
            ReleaseVideoBuffer();
        if (!ReadAudioSample(mAudioTime, mAudioDuration, audioFlags, rewound))
            audioMayContinue = false;
    }
    // A failed write leaves the loop with the samples held and the writer open. The result is
    // already false, so that of EndWriting is not looked at.
    if (!result)
    {
        ReleaseVideoBuffer();
        ReleaseAudioBuffer();
        mpWriter->EndWriting();
    }
    return result;
}

} // namespace Fm3
