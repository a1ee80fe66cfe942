#include "compat/sound/SoundTestFiles.h"

#include "compat/sound/SampleDecoder.h"
#include "compat/sound/SoundLibrary.h"
#include "compat/sound/SoundMixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Fm3;

namespace
{

constexpr int Rate = 8000;

// A FLAC of a second of stereo silence whose stream header declares that
// many frames (0: a length not declared).
std::string SilenceDeclaring(std::uint64_t frames)
{
    std::string flac = SoundTestFiles::MakeFile(Rate, 2, Rate, [](int, int) { return 0.0f; },
                                                SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // "fLaC", a block header of 4 bytes, then 10 bytes of block and frame
    // sizes, then 64 bits: rate (20), channels (3), bits (5), frames (36).
    constexpr std::size_t Packed = 18;
    if (flac.size() < Packed + 8)
        return std::string();
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word = (word << 8) | static_cast<unsigned char>(flac[Packed + i]);
    constexpr std::uint64_t FrameBits = (std::uint64_t(1) << 36) - 1;
    word = (word & ~FrameBits) | (frames & FrameBits);
    for (std::size_t i = 0; i < 8; ++i)
        flac[Packed + 7 - i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    return flac;
}

} // namespace

// A few compressed bytes may declare hours of sound, or declare nothing
// and decode to hours: either is refused once it passes the limit.
TEST(SampleDecoderTest, ASoundLongerThanTheLimitIsRefused)
{
    struct Case
    {
        std::uint64_t declared;
        std::size_t limit;
        bool mono;
        bool decodes;
    };
    const Case cases[] = {
        {Rate, SampleDecoder::MaxSamples, false, true},
        {0, SampleDecoder::MaxSamples, false, true},
        // Two hours declared.
        {std::uint64_t(Rate) * 7200, SampleDecoder::MaxSamples, false, false},
        {SampleDecoder::MaxSamples / 2 + 1, SampleDecoder::MaxSamples, false, false},
        {SampleDecoder::MaxSamples / 2 + 1, SampleDecoder::MaxSamples, true, true},
        // Exactly the limit, decoded; one block past it, not.
        {0, 2 * Rate, false, true},
        {0, 2 * Rate - 1, false, false},
        {0, Rate, true, true},
        {0, Rate - 1, true, false},
    };
    for (const Case& c : cases)
    {
        const std::string flac = SilenceDeclaring(c.declared);
        ASSERT_FALSE(flac.empty());
        SampleDecoder::Sound sound;
        EXPECT_EQ(SampleDecoder::Decode(flac.data(), flac.size(), c.mono, sound, c.limit), c.decodes)
            << c.declared << " " << c.limit;
        EXPECT_EQ(sound.tooLong, !c.decodes);
        if (c.decodes)
        {
            EXPECT_EQ(sound.samples.size(), c.mono ? std::size_t(Rate) : std::size_t(2 * Rate));
        }
    }
}

// The mixer tells the refusal apart from a file it does not know.
TEST(SampleDecoderTest, TheMixerRefusesATooLongSampleForWantOfMemory)
{
    SoundMixer::UseWaveFile("/tmp/fm-decoder-" + std::to_string(::getpid()) + ".wav", true);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    const std::string flac = SilenceDeclaring(std::uint64_t(Rate) * 7200);
    EXPECT_EQ(BASS_SampleLoad(true, flac.data(), 0, static_cast<std::uint32_t>(flac.size()), 1, SoundSampleSoftware),
              0u);
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorMemory);
    BASS_Free();
    SoundMixer::UseWaveFile("", false);
    std::remove(("/tmp/fm-decoder-" + std::to_string(::getpid()) + ".wav").c_str());
}
