/*
 * Makes a Windows Media file from RGB frames and from music that is copied in its compressed form.
 * BeginWriting sets up the reader, profile and writer, WriteFrame lets the audio catch up and then
 * writes one picture, and Stop closes the file. Encode runs the base class's batch loop over the
 * same sample methods instead. Both ways share the writer, the current samples and the running
 * times. Music that runs out is read again from its start, and mAudioLoopOffset keeps the written
 * times rising.
 */
#include "engine/platform/video/WmfMixedEncoder.h"

#include "compat/media/MediaText.h"
#include "engine/foundation/log/Log.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Fm3
{

namespace
{

// Source and output number their streams separately: 1 is the music in the reader but the video in
// the written file.
constexpr std::uint16_t musicStream = 1;
constexpr std::uint16_t videoStreamNumber = 1;
// WriteAudioSample addresses the stream by this number, so it must equal the one set in
// CreateAudioStreamConfig.
constexpr std::uint16_t audioStreamNumber = 2;

// Reads a media type with its format block (size first).
std::vector<std::uint8_t> ReadMediaType(IWMMediaProps* props)
{
    std::uint32_t size = 0;
    // A block smaller than the structure is refused, so a caller that gets a non-empty vector may
    // view it as a WM_MEDIA_TYPE.
    if (Failed(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE))
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (Failed(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size)))
        return {};
    // Returning the vector keeps its heap block in place, so pointers into it stay valid for the
    // caller.
    return bytes;
}

} // namespace

WmfMixedEncoder::WmfMixedEncoder() = default;

// Call this before Encode or BeginWriting. The stream configuration, the input format and the
// sample size are computed from these values, and a change in between would make them disagree.
void WmfMixedEncoder::SetSize(std::int32_t width, std::int32_t height)
{
    mWidth = width;
    mHeight = height;
}

bool WmfMixedEncoder::Encode()
{
    return WmfEncoder::Encode();
}

bool WmfMixedEncoder::Initialize()
{
    // Cleared before anything can fail, because Shutdown also runs after a failed Initialize and
    // releases what these hold.
    mpCodecInfo = nullptr;
    mpAudioReader = nullptr;
    mpVideoSource = nullptr;
    if (!WmfEncoder::Initialize())
        return false;
    // The codec list is another interface of the profile manager, so the base class has to make
    // the manager first.
    return Succeeded(mpProfileManager->QueryInterface(InterfaceId::CodecInfo3, reinterpret_cast<void**>(&mpCodecInfo)));
}

bool WmfMixedEncoder::Shutdown()
{
    // A frame is deleted here just when SetVideoSource was told that it is owned, and such a frame
    // must come from new[]. WriteFrame passes false, so its caller keeps the frame.
    if (mOwnsVideoSource)
        delete[] mpVideoSource;
    mpVideoSource = nullptr;
    if (mpAudioReader != nullptr)
        mpAudioReader->Close();
    SafeRelease(mpAudioReader);
    SafeRelease(mpAudioSample);
    SafeRelease(mpVideoSample);
    SafeRelease(mpCodecInfo);
    // Comes last because it leaves the COM runtime, and the objects above have to be released by
    // then.
    return WmfEncoder::Shutdown();
}

bool WmfMixedEncoder::OpenAudioSource()
{
    if (Failed(WMCreateSyncReader(nullptr, 0, &mpAudioReader)))
        return false;
    // No music source is a failure, which makes SetUpWriter stop before it creates a writer.
    if (mpAudioSource == nullptr || Failed(mpAudioReader->OpenStream(mpAudioSource)))
        return false;
    // Asks for the samples still compressed, as WriteAudioSample passes them on without an
    // encoder.
    mpAudioReader->SetReadStreamSamples(musicStream, true);
    return true;
}

IWMStreamConfig* WmfMixedEncoder::CreateVideoStreamConfig()
{
    std::uint32_t count = 0;
    if (Failed(mpCodecInfo->GetCodecInfoCount(MediaMajorType::Video, &count)))
        return nullptr;
    if (count == 0)
    {
        std::printf("Codec not found.\n");
        return nullptr;
    }

    // The highest score wins whatever the order of the list. With mHighQuality and the order V7,
    // 9, V8, the choice moves from V7 (70) to 9 (90) and stays there, since V8 needs a score below
    // 80. Without mHighQuality just V7 is accepted.
    int score = 0;
    bool chosen = false;
    std::uint32_t choice = 0;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        // The first call gets the length and the second the text. A codec whose name cannot be
        // read is passed over and the search goes on.
        std::uint32_t length = 0;
        if (Failed(mpCodecInfo->GetCodecName(MediaMajorType::Video, index, nullptr, &length)) || length == 0)
            continue;
        std::u16string name(length, u'\0');
        if (Failed(mpCodecInfo->GetCodecName(MediaMajorType::Video, index, name.data(), &length)))
            continue;
        // Characters from the terminating zero on would make the string unequal to the names
        // below, so it is cut there.
        name.resize(std::char_traits<char16_t>::length(name.c_str()));
        std::printf("%s\n", MediaTextToUtf8(name.c_str()).c_str());
        if (mHighQuality)
        {
            if (name == u"Windows Media Video 9")
            {
                score = 90;
                choice = index;
                chosen = true;
            }
            else if (name == u"Windows Media Video V8" && score < 80)
            {
                score = 80;
                choice = index;
                chosen = true;
            }
        }
        if (name == u"Windows Media Video V7" && score < 70)
        {
            score = 70;
            choice = index;
            chosen = true;
        }
    }
    if (!chosen)
    {
        std::printf("Codec not found.\n");
        return nullptr;
    }

    IWMStreamConfig* config = nullptr;
    // The codec's first format serves as a template; name, number, bit rate and picture size are
    // replaced below.
    if (Failed(mpCodecInfo->GetCodecFormat(MediaMajorType::Video, choice, 0, &config)))
        return nullptr;
    config->SetStreamName(u"Videostream");
    config->SetConnectionName(u"video");
    config->SetStreamNumber(videoStreamNumber);
    config->SetBitrate(static_cast<std::uint32_t>(mBitRate));
    config->SetBufferWindow(0xFFFFFFFF);

    IWMVideoMediaProps* props = nullptr;
    // When the properties cannot be had, the configuration is still returned with the codec's own
    // format.
    if (Succeeded(config->QueryInterface(InterfaceId::VideoMediaProps, reinterpret_cast<void**>(&props))))
    {
        std::vector<std::uint8_t> bytes = ReadMediaType(props);
        if (!bytes.empty())
        {
            auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data());
            if (mHighQuality)
                props->SetQuality(100);
            if (type->formattype == MediaFormatType::VideoInfo && type->cbFormat >= sizeof(WMVIDEOINFOHEADER))
            {
                WMVIDEOINFOHEADER info;
                // The header is copied out, changed and copied back, so the byte buffer need not
                // be aligned for it and format bytes behind the header stay as they were.
                std::memcpy(&info, type->pbFormat, sizeof(info));
                info.dwBitRate = static_cast<std::uint32_t>(mBitRate);
                // The same period that FillVideoSample uses for its times; the two have to agree.
                info.AvgTimePerFrame = FramePeriod;
                info.rcSource = {0, 0, mWidth, mHeight};
                info.rcTarget = info.rcSource;
                info.bmiHeader.biWidth = mWidth;
                info.bmiHeader.biHeight = mHeight;
                std::memcpy(type->pbFormat, &info, sizeof(info));
            }
            // The changes so far are in the local buffer, and this call hands them to the
            // configuration.
            props->SetMediaType(type);
        }
        props->Release();
    }
    return config;
}

// Takes the stream configuration from the music's own profile, so the output declares the very
// format in which the compressed samples arrive. OpenAudioSource must have opened the reader
// before.
IWMStreamConfig* WmfMixedEncoder::CreateAudioStreamConfig()
{
    IWMProfile* musicProfile = nullptr;
    if (Failed(mpAudioReader->QueryInterface(InterfaceId::Profile, reinterpret_cast<void**>(&musicProfile))))
        return nullptr;
    IWMStreamConfig* config = nullptr;
    const HRESULT hr = musicProfile->GetStream(0, &config);
    musicProfile->Release();
    if (Failed(hr))
        return nullptr;
    config->SetStreamName(u"Audiostream");
    // Renumbered because the music's stream can be number 1, which the video already has in the
    // new profile.
    config->SetStreamNumber(audioStreamNumber);
    config->SetConnectionName(u"audio");
    return config;
}

bool WmfMixedEncoder::ConfigureVideoInput()
{
    IWMInputMediaProps* props = nullptr;
    if (Failed(mpWriter->GetInputProps(0, &props)))
        return false;
    std::vector<std::uint8_t> bytes = ReadMediaType(props);
    bool result = false;
    if (!bytes.empty())
    {
        auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data());
        // Describes what the caller supplies, uncompressed 24-bit pixels, and not what ends up in
        // the file.
        type->subtype = MediaSubtype::RGB24;
        if (type->formattype == MediaFormatType::VideoInfo && type->cbFormat >= sizeof(WMVIDEOINFOHEADER))
        {
            WMVIDEOINFOHEADER info;
            std::memcpy(&info, type->pbFormat, sizeof(info));
            info.bmiHeader.biWidth = mWidth;
            // A positive height means rows from the bottom up in an RGB bitmap, so a frame starts
            // with its bottom row.
            info.bmiHeader.biHeight = mHeight;
            info.bmiHeader.biBitCount = 24;
            // Must equal the size that AllocateVideoBuffer requests and FillVideoSample fills.
            info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(RowPitch(mWidth) * mHeight);
            std::memcpy(type->pbFormat, &info, sizeof(info));
        }
        props->SetMediaType(type);
        result = Succeeded(mpWriter->SetInputProps(0, props));
    }
    props->Release();
    return result;
}

bool WmfMixedEncoder::ConfigureAudioInput()
{
    // The audio is written as it comes compressed from the music file.
    mpWriter->SetInputProps(1, nullptr);

    // No encoder runs on the audio, so the codec's name, description and data are carried over
    // from the music's header.
    IWMHeaderInfo3* source = nullptr;
    IWMHeaderInfo3* target = nullptr;
    bool result = false;
    if (Succeeded(mpAudioReader->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&source))) &&
        Succeeded(mpWriter->QueryInterface(InterfaceId::HeaderInfo3, reinterpret_cast<void**>(&target))))
    {
        std::uint16_t nameLength = 0, descriptionLength = 0, dataLength = 0;
        WMT_CODEC_INFO_TYPE type = WMT_CODEC_INFO_TYPE::Unknown;
        // With null buffers the call gives the three lengths; the second call fills buffers of
        // those sizes.
        if (Succeeded(source->GetCodecInfo(0, &nameLength, nullptr, &descriptionLength, nullptr, &type, &dataLength,
                                           nullptr)))
        {
            std::u16string name(nameLength, u'\0');
            std::u16string description(descriptionLength, u'\0');
            std::vector<std::uint8_t> data(dataLength);
            if (Succeeded(source->GetCodecInfo(0, &nameLength, name.data(), &descriptionLength, description.data(),
                                               &type, &dataLength, data.data())))
                result = Succeeded(
                    target->AddCodecInfo(name.c_str(), description.c_str(), type, dataLength, data.data()));
        }
    }
    SafeRelease(source);
    SafeRelease(target);
    return result;
}

bool WmfMixedEncoder::BeginWriting()
{
    // A recording already under way is left alone. Otherwise the counters are reset, so one object
    // can make several files in turn.
    if (mWriting)
        return false;
    mVideoFrameCount = mAudioSampleCount = 0;
    mAudioDuration = mVideoDuration = 0;
    mPreviousVideoTime = mPreviousVideoDuration = 0;
    mPreviousAudioTime = mPreviousAudioDuration = 0;
    mVideoTime = mAudioTime = mAudioLoopOffset = 0;
    mAudioEnded = false;
    if (!Initialize())
    {
        // Leaves the runtime again and drops what was made.
        Shutdown();
        return false;
    }
    if (!SetUpWriter())
    {
        SafeRelease(mpWriter);
        Shutdown();
        return false;
    }
    if (Failed(mpWriter->BeginWriting()))
    {
        SafeRelease(mpWriter);
        Shutdown();
        return false;
    }
    // Set once the writer has really started, so Stop returns false after a failed start and
    // touches nothing.
    mWriting = true;
    return true;
}

bool WmfMixedEncoder::WriteFrame(const std::uint8_t* frame)
{
    // mVideoTime still holds the previous frame's time, and the audio catches up to that. For
    // frames 0 and 1 it is 0 and nothing is read; for frame 2 it is one FramePeriod.
    while (!mAudioEnded && mAudioTime + mAudioLoopOffset < mVideoTime)
    {
        std::uint64_t time = 0, duration = 0;
        std::uint32_t flags = 0;
        bool rewound = false;
        if (!ReadAudioSample(time, duration, flags, rewound))
        {
            // Nothing more can be read: the video goes on without sound.
            mAudioEnded = true;
            break;
        }
        if (rewound)
        {
            // The previous values still belong to the pass that ended. A last sample at 900
            // lasting 100 gives 1000, so a sample at 0 in the new pass is written at 1000.
            const std::uint64_t pass = mPreviousAudioTime + mPreviousAudioDuration;
            if (pass == 0)
            {
                // A pass of no length would never reach the video.
                mAudioEnded = true;
                break;
            }
            mAudioLoopOffset += pass;
            Log::Info("Audio loop");
        }
        mAudioTime = time;
        mAudioDuration = duration;
        if (!WriteAudioSample(mAudioTime + mAudioLoopOffset, flags))
        {
            Log::Error("Error while writing audio buffer.");
            return false;
        }
        ++mAudioSampleCount;
        mPreviousAudioTime = mAudioTime;
        mPreviousAudioDuration = mAudioDuration;
    }

    // The frame is only borrowed, and it is copied into the sample before this method returns.
    SetVideoSource(frame, false);
    AllocateVideoBuffer();
    std::uint32_t flags = 0;
    bool moreVideo = true;
    FillVideoSample(mVideoFrameCount, mVideoTime, mVideoDuration, flags, moreVideo);
    if (!WriteVideoSample(mVideoTime, flags))
    {
        Log::Error("Error while writing video buffer.");
        ReleaseVideoBuffer();
        return false;
    }
    ++mVideoFrameCount;
    mPreviousVideoTime = mVideoTime;
    mPreviousVideoDuration = mVideoDuration;
    ReleaseVideoBuffer();
    if (!moreVideo)
    {
        Log::Info("VideoMayContinue == FALSE");
        return MayContinue();
    }
    return true;
}

bool WmfMixedEncoder::Stop()
{
    if (!mWriting)
        return false;
    // The outcome is kept while the clean-up runs, which happens whether or not the file could be
    // finished.
    const bool finished = Succeeded(mpWriter->EndWriting());
    SafeRelease(mpWriter);
    mWriting = false;
    Shutdown();
    return finished;
}

bool WmfMixedEncoder::AllocateVideoBuffer()
{
    if (mpWriter == nullptr)
    {
        Log::Error("WmfMixedEncoder::AllocateVideoBuffer: mpWriter = NULL");
        return false;
    }
    // Drops the sample of the previous frame, whose reference would be lost when the pointer is
    // overwritten.
    SafeRelease(mpVideoSample);
    // A sample of the declared image size: rows at the declared pitch.
    return Succeeded(mpWriter->AllocateSample(static_cast<std::uint32_t>(RowPitch(mWidth) * mHeight), &mpVideoSample));
}

// Nothing to allocate: the reader supplies the audio samples in ReadAudioSample.
bool WmfMixedEncoder::AllocateAudioBuffer()
{
    return true;
}

bool WmfMixedEncoder::ReleaseVideoBuffer()
{
    SafeRelease(mpVideoSample);
    return true;
}

// The sample stays in mpAudioSample until the next ReadAudioSample or Shutdown releases it.
bool WmfMixedEncoder::ReleaseAudioBuffer()
{
    return true;
}

bool WmfMixedEncoder::WriteVideoSample(std::uint64_t time, std::uint32_t flags)
{
    if (mpWriter == nullptr || mpVideoSample == nullptr)
        return false;
    // The 0 is an input number, not a stream number: it is the input set up in
    // ConfigureVideoInput.
    return Succeeded(mpWriter->WriteSample(0, time, flags, mpVideoSample));
}

bool WmfMixedEncoder::WriteAudioSample(std::uint64_t time, std::uint32_t flags)
{
    IWMWriterAdvanced* advanced = nullptr;
    if (mpWriter == nullptr || mpAudioSample == nullptr ||
        Failed(mpWriter->QueryInterface(InterfaceId::WriterAdvanced, reinterpret_cast<void**>(&advanced))))
        return false;
    // Compressed data does not go through an input, so the advanced interface puts it straight
    // into the stream with this number.
    const HRESULT hr = advanced->WriteStreamSample(audioStreamNumber, time, 0, 0, flags, mpAudioSample);
    advanced->Release();
    return Succeeded(hr);
}

bool WmfMixedEncoder::FillVideoSample(std::uint64_t frame, std::uint64_t& time, std::uint64_t& duration,
                                      std::uint32_t& flags, bool& moreVideo)
{
    // The outputs are set before the checks, so they hold values even when false is returned. The
    // time comes from the frame number, which keeps rounding from adding up: frame 3 is at 3 x
    // FramePeriod.
    flags = 0;
    duration = FramePeriod;
    time = frame * FramePeriod;
    moreVideo = true;
    std::uint8_t* buffer = nullptr;
    std::uint32_t capacity = 0;
    if (mpVideoSample == nullptr || mpVideoSource == nullptr || Failed(mpVideoSample->GetBuffer(&buffer)) ||
        Failed(mpVideoSample->GetMaxLength(&capacity)))
        return false;
    // The frame's rows follow each other directly; the sample's rows are at
    // the declared pitch, so that the picture is not skewed when 3 x width
    // is not a multiple of 4.
    const std::int64_t row = 3 * static_cast<std::int64_t>(mWidth);
    const std::int64_t pitch = RowPitch(mWidth);
    if (capacity < pitch * mHeight)
        return false;
    // At width 101 a row has 303 bytes. With a pitch of 304, row 2 is copied from byte 606 of the
    // frame to byte 608 of the sample, and the one byte behind it is zeroed so that no stale
    // memory is encoded.
    for (std::int32_t y = 0; y < mHeight; ++y)
    {
        std::memcpy(buffer + y * pitch, mpVideoSource + y * row, static_cast<std::size_t>(row));
        std::memset(buffer + y * pitch + row, 0, static_cast<std::size_t>(pitch - row));
    }
    mpVideoSample->SetLength(static_cast<std::uint32_t>(pitch * mHeight));
    return true;
}

bool WmfMixedEncoder::ReadAudioSample(std::uint64_t& time, std::uint64_t& duration, std::uint32_t& flags,
                                      bool& rewound)
{
    rewound = false;
    if (mpAudioReader == nullptr)
        return false;
    // The last sample is given up before the pointer is filled again, so it has to be written
    // before the next read.
    SafeRelease(mpAudioSample);
    HRESULT hr = mpAudioReader->GetNextSample(musicStream, &mpAudioSample, &time, &duration, &flags, nullptr, nullptr);
    if (hr == NS_E_NO_MORE_SAMPLES)
    {
        // The music starts again.
        if (Failed(mpAudioReader->SetRange(0, 0)))
            return false;
        rewound = true;
        // Tried once more and no further: music without a sample even at its start returns false
        // instead of looping here.
        hr = mpAudioReader->GetNextSample(musicStream, &mpAudioSample, &time, &duration, &flags, nullptr, nullptr);
        return Succeeded(hr) && mpAudioSample != nullptr;
    }
    return Succeeded(hr) && mpAudioSample != nullptr;
}

void WmfMixedEncoder::SetVideoSource(const std::uint8_t* frame, bool owned)
{
    // Setting the same pointer again must not delete it, since it would then be kept after being
    // freed.
    if (mOwnsVideoSource && mpVideoSource != frame)
        delete[] mpVideoSource;
    mpVideoSource = frame;
    mOwnsVideoSource = owned;
}

// Ends RunBatch after a single pass.
bool WmfMixedEncoder::MayContinue()
{
    return false;
}

} // namespace Fm3
