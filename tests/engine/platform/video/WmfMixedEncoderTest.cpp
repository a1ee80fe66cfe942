/*
 * Runs the encoder on generated music and pictures and checks both what it hands to its writer and
 * what the finished file contains. WatchedEncoder overrides the encoder's steps to note sample
 * times before passing them on, and can swap in FakeCodecList to steer the choice of codec;
 * BatchEncoder adds a source of frames that runs out. A live test loads music, sets the encoder
 * up, begins, writes frames and stops, in that order, since the set-up hands over the music
 * stream. The file is then read back through the MediaTest functions. Times are in units of 100
 * ns, so a frame of 40 ms lasts 400000.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/MediaTestSupport.h"
#include "tools/demodata/media/VideoFiles.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"

#include "compat/media/MediaStreamConfig.h"
#include "compat/media/MediaText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <unistd.h>

using namespace Fm3;

namespace
{

// A codec list of our own making; it records which codec was asked for.
class FakeCodecList final : public IWMCodecInfo3
{
public:
    explicit FakeCodecList(std::vector<std::u16string> codecNames) : names(std::move(codecNames)) {}

    // Offers no other interface, so the list can be used only through the pointer handed over.
    HRESULT QueryInterface(InterfaceId, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const std::uint32_t left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetCodecInfoCount(MediaMajorType, std::uint32_t* count) override
    {
        *count = static_cast<std::uint32_t>(names.size());
        return S_OK;
    }
    // One format for each codec, so a chosen codec leads to a request for its format.
    HRESULT GetCodecFormatCount(MediaMajorType, std::uint32_t, std::uint32_t* count) override
    {
        *count = 1;
        return S_OK;
    }
    // Notes the codec asked for and then fails, so the encoder gets no stream configuration. A
    // test whose list has names must set "chosen" first, as it is written through unchecked.
    HRESULT GetCodecFormat(MediaMajorType, std::uint32_t codec, std::uint32_t, IWMStreamConfig**) override
    {
        *chosen = static_cast<int>(codec);
        return E_FAIL;
    }
    HRESULT GetCodecName(MediaMajorType, std::uint32_t codec, char16_t* name, std::uint32_t* length) override
    {
        return CopyMediaText(names.at(codec), name, length);
    }

    int* chosen = nullptr;

private:
    // Private, so that only Release can destroy the list; it cannot live on the stack or be
    // deleted from outside.
    ~FakeCodecList() override = default;
    std::vector<std::u16string> names;
    // The creator holds the first reference.
    std::uint32_t references = 1;
};

// The encoder with its steps watched: the times of the samples written, and
// optionally a codec list of the test's own in place of the layer's.
class WatchedEncoder : public WmfMixedEncoder
{
public:
    // The base runs first, and the replacement follows before the codec list is put to use in
    // choosing a codec.
    bool Initialize() override
    {
        if (!WmfMixedEncoder::Initialize())
            return false;
        if (fakeCodecs != nullptr)
        {
            SafeRelease(mpCodecInfo);
            // mpCodecInfo holds a counted reference of its own, so the test's reference stays
            // valid and must still be released by the test.
            fakeCodecs->AddRef();
            mpCodecInfo = fakeCodecs;
        }
        return true;
    }
    bool WriteVideoSample(std::uint64_t time, std::uint32_t flags) override
    {
        // Noted before the base writes, so a sample whose writing fails is listed too.
        videoTimes.push_back(time);
        // Keeps how many audio samples came before the first frame, which the two separate lists
        // could not tell afterwards.
        if (videoTimes.size() == 1)
            audioBeforeFirstFrame = audio.size();
        return WmfMixedEncoder::WriteVideoSample(time, flags);
    }
    bool WriteAudioSample(std::uint64_t time, std::uint32_t flags) override
    {
        // The duration is not a parameter; it is taken from the encoder's member at the moment the
        // sample is written.
        audio.emplace_back(time, mAudioDuration);
        return WmfMixedEncoder::WriteAudioSample(time, flags);
    }
    // Asks the writer for the image size declared for input 0, which carries the video. It needs a
    // running recording, and gives 0 when the input's properties cannot be had.
    std::uint32_t DeclaredImageSize()
    {
        IWMInputMediaProps* props = nullptr;
        if (Failed(mpWriter->GetInputProps(0, &props)))
            return 0;
        std::uint32_t size = 0;
        // Called twice: without a buffer it gives only the size needed, then it fills a buffer of
        // that size.
        props->GetMediaType(nullptr, &size);
        std::vector<std::uint8_t> bytes(size);
        props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size);
        props->Release();
        WMVIDEOINFOHEADER info;
        // Copied out as bytes, so nothing depends on how the format block is aligned.
        std::memcpy(&info, reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data())->pbFormat, sizeof(info));
        return info.bmiHeader.biSizeImage;
    }
    void DropCodecs() { SafeRelease(mpCodecInfo); }
    // Takes no reference; the list must stay alive until Initialize has added one.
    void UseCodecs(FakeCodecList* codecs) { fakeCodecs = codecs; }
    // Runs the choice of codec alone, without a writer or an output file. The encoder keeps a
    // reference to the list, and the caller owns the configuration returned.
    IWMStreamConfig* VideoConfigFromCodecInfo(IWMCodecInfo3* codecs)
    {
        SafeRelease(mpCodecInfo);
        codecs->AddRef();
        mpCodecInfo = codecs;
        return CreateVideoStreamConfig();
    }

    std::vector<std::uint64_t> videoTimes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> audio; // time, duration
    std::size_t audioBeforeFirstFrame = 0;

private:
    FakeCodecList* fakeCodecs = nullptr;
};

class WmfMixedEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = MakeTempDirectory("videoenc");
        ASSERT_FALSE(directory.empty());
        output = MediaTextFromUtf8((directory + "/main.wmv").c_str());
    }
    void TearDown() override
    {
        SafeRelease(source);
        // Encoders are locals of the test bodies and so are destroyed before this check; an entry
        // they left open would show here.
        EXPECT_EQ(ComEntryCount(), 0);
    }
    // Must come before the set-up of the encoder, which passes the stream on. The bytes stay in a
    // member that outlives the stream, as TearDown releases the stream first.
    void UseMusic(double seconds)
    {
        music = DemoData::VideoFiles::MakeMusic(seconds);
        ASSERT_FALSE(music.empty());
        ASSERT_EQ(CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &source), S_OK);
    }
    void SetUp(WmfMixedEncoder& encoder, int width, int height)
    {
        encoder.SetSize(width, height);
        encoder.SetBitRate(2048000);
        encoder.SetOutputFileName(output.c_str());
        encoder.SetAudioSource(source);
    }
    // Begins writing with the encoder's codec list on standard output swallowed.
    static bool Begin(WmfMixedEncoder& encoder)
    {
        // Only one capture of standard output can be active, so it is ended on the next lines
        // before any check could leave the function.
        testing::internal::CaptureStdout();
        const bool begun = encoder.BeginWriting();
        testing::internal::GetCapturedStdout();
        return begun;
    }
    static std::vector<std::uint8_t> Picture(int width, int height, int frame)
    {
        // Smooth bands of colour that move with the frame number, bottom row first.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(3 * width * height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                std::uint8_t* p = &pixels[static_cast<std::size_t>(3 * (y * width + x))];
                // The sine stays between 28 and 228 and so fits a byte. Four pixels of shift per
                // frame make successive pictures differ.
                p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + frame * 4) / 40.0));
                // Below 255 even in the last row: 479 * 255 / 480 is 254.
                p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = static_cast<std::uint8_t>(x * 255 / width);
            }
        }
        return pixels;
    }
    std::string OutputPath() const { return directory + "/main.wmv"; }

    std::string directory;
    std::u16string output;
    std::vector<std::uint8_t> music;
    IStream* source = nullptr;
};

TEST_F(WmfMixedEncoderTest, ChoosesTheCodecByExactName)
{
    struct Case
    {
        std::vector<std::u16string> names;
        bool highQuality;
        int chosen; // -1: none
    };
    // Without high quality only V7 will do, so a list of 9 and V8 gives none. With it, V8 beats V7
    // in either order, 9 beats both, and V7 is still taken when it stands alone. Of two equal
    // names the later wins, hence 1. A different case or a trailing blank is no match.
    const Case cases[] = {
        {{u"Windows Media Video 9", u"Windows Media Video V8", u"Windows Media Video V7"}, false, 2},
        {{u"Windows Media Video V7", u"Windows Media Video V8", u"Windows Media Video 9"}, true, 2},
        {{u"Windows Media Video V7", u"Windows Media Video V8"}, true, 1},
        {{u"Windows Media Video V8", u"Windows Media Video V7"}, true, 0},
        {{u"Windows Media Video 9", u"Windows Media Video 9"}, true, 1},
        {{u"Windows Media Video 9", u"Windows Media Video V8"}, false, -1},
        {{u"windows media video v7", u"Windows Media Video V7 "}, false, -1},
        {{u"Windows Media Video V7"}, true, 0},
    };
    for (const Case& c : cases)
    {
        WatchedEncoder encoder;
        encoder.SetHighQuality(c.highQuality);
        int chosen = -1;
        auto* codecs = new FakeCodecList(c.names);
        codecs->chosen = &chosen;
        testing::internal::CaptureStdout();
        // Null even when a codec was found, because the fake list refuses to give its format; the
        // choice is read from "chosen".
        EXPECT_EQ(encoder.VideoConfigFromCodecInfo(codecs), nullptr);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Gives up the encoder's reference; the release after it is then the last and deletes the
        // list.
        encoder.DropCodecs();
        codecs->Release();
        EXPECT_EQ(chosen, c.chosen) << printed;
        std::string names;
        for (const std::u16string& name : c.names)
            names += MediaTextToUtf8(name.c_str()) + "\n";
        // The names are printed for the whole list, even past a match, and the message follows
        // only when none was chosen.
        EXPECT_EQ(printed, c.chosen < 0 ? names + "Codec not found.\n" : names);
    }
}

TEST_F(WmfMixedEncoderTest, TakesV7FromTheLayersListAndV8WithHighQuality)
{
    for (const bool highQuality : {false, true})
    {
        WatchedEncoder encoder;
        encoder.SetHighQuality(highQuality);
        encoder.SetSize(320, 200);
        ASSERT_TRUE(encoder.Initialize());
        IWMProfileManager* manager = nullptr;
        ASSERT_EQ(WMCreateProfileManager(&manager), S_OK);
        IWMCodecInfo3* codecs = nullptr;
        ASSERT_EQ(manager->QueryInterface(InterfaceId::CodecInfo3, reinterpret_cast<void**>(&codecs)), S_OK);
        testing::internal::CaptureStdout();
        IWMStreamConfig* config = encoder.VideoConfigFromCodecInfo(codecs);
        // The layer's list has no version 9, so V8 is the best that high quality can find.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Windows Media Video V7\nWindows Media Video V8\n");
        ASSERT_NE(config, nullptr);
        // The interface does not show what was configured; the concrete class does.
        auto* ours = dynamic_cast<MediaStreamConfig*>(config);
        EXPECT_EQ(ours->Media().Type().subtype, highQuality ? MediaSubtype::WMV2 : MediaSubtype::WMV1);
        EXPECT_EQ(ours->Quality(), highQuality ? 100u : 0u);
        EXPECT_EQ(ours->Number(), 1);
        const WMVIDEOINFOHEADER info = ours->Media().VideoInfo();
        EXPECT_EQ(info.bmiHeader.biWidth, 320);
        EXPECT_EQ(info.bmiHeader.biHeight, 200);
        // 400000 units of 100 ns are 40 ms, or 25 frames a second.
        EXPECT_EQ(info.AvgTimePerFrame, 400000);
        EXPECT_EQ(info.dwBitRate, 700000u);
        config->Release();
        codecs->Release();
        manager->Release();
        // Initialize was called directly here, without a recording whose Stop could wind things
        // up, so the test shuts the encoder down itself.
        encoder.Shutdown();
    }
}

TEST_F(WmfMixedEncoderTest, AnEmptyCodecListFailsTheStart)
{
    UseMusic(0.5);
    WatchedEncoder encoder;
    SetUp(encoder, 640, 480);
    // With no codecs its GetCodecFormat is never reached, so "chosen" can stay null.
    auto* none = new FakeCodecList({});
    encoder.UseCodecs(none);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(encoder.BeginWriting());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Codec not found.\n");
    EXPECT_FALSE(encoder.IsWriting());
    none->Release();
}

TEST_F(WmfMixedEncoderTest, WritesFiftyFramesOverLoopedMusic)
{
    // Shorter than the recording on purpose: the audio has to reach 1.92 s, which takes 0.8 s of
    // music two full passes and part of a third, hence the two loops expected below.
    UseMusic(0.8);
    WatchedEncoder encoder;
    SetUp(encoder, 640, 480);
    CapturedLog log;
    ASSERT_TRUE(Begin(encoder));
    // A row of 640 pixels takes 1920 bytes, already a multiple of four, so there is no padding.
    EXPECT_EQ(encoder.DeclaredImageSize(), 1920u * 480u);
    // A second start changes nothing of the running recording.
    EXPECT_FALSE(encoder.BeginWriting());
    for (int frame = 0; frame < 50; ++frame)
    {
        const std::vector<std::uint8_t> picture = Picture(640, 480, frame);
        ASSERT_TRUE(encoder.WriteFrame(picture.data()));
        // A start in the middle must be refused as well, and the times checked below show that it
        // did not disturb the count of frames.
        if (frame == 24)
        {
            EXPECT_FALSE(encoder.BeginWriting());
        }
    }
    EXPECT_TRUE(encoder.Stop());
    EXPECT_FALSE(encoder.IsWriting());
    // Nothing more to finish.
    EXPECT_FALSE(encoder.Stop());

    ASSERT_EQ(encoder.videoTimes.size(), 50u);
    for (std::size_t n = 0; n < 50; ++n)
        EXPECT_EQ(encoder.videoTimes[n], n * 400000);
    // The first frame is written before any audio.
    EXPECT_EQ(encoder.audioBeforeFirstFrame, 0u);

    // The audio runs on without gap or overlap up to the last frame written
    // before the last one, looping the music.
    ASSERT_FALSE(encoder.audio.empty());
    EXPECT_EQ(encoder.audio.front().first, 0u);
    for (std::size_t i = 1; i < encoder.audio.size(); ++i)
        EXPECT_EQ(encoder.audio[i].first, encoder.audio[i - 1].first + encoder.audio[i - 1].second) << i;
    EXPECT_LT(encoder.audio.back().first, 49u * 400000);
    // The last sample starts before 1.96 s and ends at 1.92 s or later, so the audio neither falls
    // behind nor runs far ahead of the video.
    EXPECT_GE(encoder.audio.back().first + encoder.audio.back().second, 48u * 400000);
    int loops = 0;
    for (const std::string& line : log.lines)
        loops += line == "||Audio loop";
    EXPECT_EQ(loops, 2) << log.All();

    const std::string probe = MediaTest::Probe(OutputPath());
    // Searched as one string, so these values must belong to the same stream and come in ffprobe's
    // order.
    EXPECT_NE(probe.find("codec_name=wmv1\ncodec_type=video\nr_frame_rate=25/1\nnb_read_packets=50\n"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_name=wmav2\ncodec_type=audio"), std::string::npos) << probe;
    const std::size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Skips the nine characters of "duration=". Fifty frames of 40 ms make 2 s; the margin allows
    // for audio that ends at another point than the video.
    EXPECT_NEAR(std::atof(probe.c_str() + at + 9), 2.0, 0.15) << probe;

    const MediaTest::FileSummary summary = MediaTest::ReadPackets(OutputPath());
    ASSERT_EQ(summary.codecs, (std::vector<std::string>{"wmv1", "wmav2"}));
    std::size_t audioPackets = 0;
    // Stream 1 is the audio, as the order of the codecs checked above shows.
    for (const MediaTest::Packet& packet : summary.packets)
        audioPackets += packet.stream == 1;
    // Each audio sample written must come back as one packet, so none was lost, split or merged.
    EXPECT_EQ(audioPackets, encoder.audio.size());
}

TEST_F(WmfMixedEncoderTest, AWidthWithPaddedRowsKeepsThePictureStraight)
{
    UseMusic(0.5);
    WatchedEncoder encoder;
    SetUp(encoder, 642, 480);
    ASSERT_TRUE(Begin(encoder));
    // 642 pixels take 1926 bytes, padded to 1928. The picture handed over has no padding, so rows
    // copied without regard to it would each slip by two bytes and slant the image.
    EXPECT_EQ(encoder.DeclaredImageSize(), 1928u * 480u);
    const std::vector<std::uint8_t> picture = Picture(642, 480, 0);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(encoder.WriteFrame(picture.data()));
    encoder.Stop();

    int width = 0, height = 0;
    const std::vector<std::uint8_t> decoded = MediaTest::DecodeFirstFrame(OutputPath(), width, height);
    ASSERT_EQ(width, 642);
    ASSERT_EQ(height, 480);
    // The decoded picture is top row first; the source bottom row first.
    double difference = 0;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* top = &decoded[static_cast<std::size_t>(3 * width * y)];
        // Row 0 of the decoded picture belongs to row 479 of the source.
        const std::uint8_t* source = &picture[static_cast<std::size_t>(3 * width * (height - 1 - y))];
        for (int i = 0; i < 3 * width; ++i)
            difference += std::abs(top[i] - source[i]);
    }
    // The mean difference per colour byte. The codec is lossy, so an exact match cannot be asked
    // for, but a slanted or upside-down picture would be far off.
    EXPECT_LT(difference / (3.0 * width * height), 6.0);
}

TEST_F(WmfMixedEncoderTest, MusicWithoutSamplesEndsTheAudio)
{
    // A valid file without any samples: looping it can never yield audio, so the encoder has to
    // give up on the music and still take the frames.
    UseMusic(0);
    WatchedEncoder encoder;
    SetUp(encoder, 320, 240);
    ASSERT_TRUE(Begin(encoder));
    const std::vector<std::uint8_t> picture = Picture(320, 240, 0);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_TRUE(encoder.WriteFrame(picture.data()));
    encoder.Stop();
    EXPECT_TRUE(encoder.audio.empty());
    EXPECT_EQ(encoder.videoTimes.size(), 5u);
}

TEST_F(WmfMixedEncoderTest, MusicOfOneSampleLoopsAndTheFramesGoOn)
{
    // So short that it holds a single sample, which makes the music start over for each further
    // sample.
    UseMusic(0.01);
    WatchedEncoder encoder;
    SetUp(encoder, 320, 240);
    CapturedLog log;
    ASSERT_TRUE(Begin(encoder));
    const std::vector<std::uint8_t> picture = Picture(320, 240, 0);
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_TRUE(encoder.WriteFrame(picture.data()));
    encoder.Stop();
    ASSERT_FALSE(encoder.audio.empty());
    for (std::size_t i = 1; i < encoder.audio.size(); ++i)
        EXPECT_EQ(encoder.audio[i].first, encoder.audio[i - 1].first + encoder.audio[i - 1].second) << i;
    // The same bound as with fifty frames: for ten, the audio must reach the start of frame 8, the
    // last but one.
    EXPECT_GE(encoder.audio.back().first + encoder.audio.back().second, 8u * 400000);
    // Every sample after the first starts a pass of its own.
    std::size_t loops = 0;
    for (const std::string& line : log.lines)
        loops += line == "||Audio loop";
    EXPECT_EQ(loops, encoder.audio.size() - 1);
}

TEST_F(WmfMixedEncoderTest, AnOutputThatCannotBeWrittenFailsTheStart)
{
    UseMusic(0.5);
    WatchedEncoder encoder;
    SetUp(encoder, 320, 240);
    // The directory "missing" does not exist, so the file cannot be created.
    const std::u16string nowhere = MediaTextFromUtf8((directory + "/missing/main.wmv").c_str());
    encoder.SetOutputFileName(nowhere.c_str());
    EXPECT_FALSE(Begin(encoder));
    EXPECT_FALSE(encoder.IsWriting());
    // The encoder can be begun again once the name is right.
    encoder.SetOutputFileName(output.c_str());
    EXPECT_TRUE(Begin(encoder));
    encoder.Stop();
}

TEST_F(WmfMixedEncoderTest, StopAnswersFalseWhenTheFileCannotBeEnded)
{
    // The output opens but every byte written to it is refused.
    ASSERT_EQ(::symlink("/dev/full", OutputPath().c_str()), 0);
    UseMusic(0.5);
    WatchedEncoder encoder;
    SetUp(encoder, 320, 240);
    CapturedLog log;
    // Opening succeeds, so the start does too; the refused bytes have to show up later.
    ASSERT_TRUE(Begin(encoder));
    for (int frame = 0; frame < 10; ++frame)
    {
        const std::vector<std::uint8_t> picture = Picture(320, 240, frame);
        // The result is not checked, since it is left open at which frame the refusal is noticed;
        // Stop must report it in any case.
        encoder.WriteFrame(picture.data());
    }
    EXPECT_FALSE(encoder.Stop());
    // A failed Stop still ends the recording.
    EXPECT_FALSE(encoder.IsWriting());
}

// The batch encode over a given number of frames: filling fails after them.
class BatchEncoder : public WatchedEncoder
{
public:
    bool FillVideoSample(std::uint64_t frame, std::uint64_t& time, std::uint64_t& duration, std::uint32_t& flags,
                         bool& moreVideo) override
    {
        // With 20 frames, numbers 0 to 19 get the picture and number 20 gets null, on which the
        // base fails to fill the sample and the batch ends.
        SetVideoSource(frame < frames ? picture.data() : nullptr, false);
        return WmfMixedEncoder::FillVideoSample(frame, time, duration, flags, moreVideo);
    }

    std::uint64_t frames = 0;
    // The encoder is given a pointer into this, so it must be filled before Encode and not resized
    // while that runs.
    std::vector<std::uint8_t> picture;
};

TEST_F(WmfMixedEncoderTest, BatchEncodeInterleavesUntilTheFramesEnd)
{
    UseMusic(0.3);
    BatchEncoder encoder;
    SetUp(encoder, 320, 240);
    encoder.frames = 20;
    encoder.picture = Picture(320, 240, 0);
    testing::internal::CaptureStdout();
    // Encode does the whole run by itself, without BeginWriting, WriteFrame or Stop. The end of
    // the frames counts as success, not as an error.
    const bool encoded = encoder.Encode();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(encoded);
    ASSERT_EQ(encoder.videoTimes.size(), 20u);
    for (std::size_t n = 0; n < 20; ++n)
        EXPECT_EQ(encoder.videoTimes[n], n * 400000);
    // Audio up to the end of the last frame, looped without gaps.
    ASSERT_FALSE(encoder.audio.empty());
    for (std::size_t i = 1; i < encoder.audio.size(); ++i)
        EXPECT_EQ(encoder.audio[i].first, encoder.audio[i - 1].first + encoder.audio[i - 1].second) << i;
    // One frame further than in live recording: for 20 frames the limits are 20 and 19, where 50
    // live frames gave 49 and 48.
    EXPECT_LT(encoder.audio.back().first, 20u * 400000);
    EXPECT_GE(encoder.audio.back().first + encoder.audio.back().second, 19u * 400000);

    const MediaTest::FileSummary summary = MediaTest::ReadPackets(OutputPath());
    ASSERT_EQ(summary.codecs, (std::vector<std::string>{"wmv1", "wmav2"}));
}

} // namespace
