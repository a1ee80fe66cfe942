/*
 * Round-trips data between the publisher and the updater: UpdatePublisher stores a text as RSA
 * blocks, and the updater's functions open it with the key loaded from the publisher's public key
 * text. RsaPublicDecrypt is tested alone on what StorePacked gives, and OpenStoredVersionFile,
 * which also unpacks, on what Store gives. The two publishers are shared by the suite, while each
 * test loads its own key.
 */
#include "tools/updater/version/RsaDecrypt.h"

#include "tools/servers/update/UpdatePublisher.h"
#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Bytes that do not compress: the packed form spans many blocks.
std::string NoiseText(std::size_t length, unsigned seed)
{
    std::string text;
    unsigned state = seed;
    for (std::size_t i = 0; i < length; ++i)
    {
        // Unsigned arithmetic wraps around by definition, so a seed gives the same text in every
        // run. The character is taken from above the low 16 bits, because the low bits of such a
        // generator repeat after few steps; % 90 keeps it between ' ' and 'y'.
        state = state * 1103515245u + 12345u;
        text += static_cast<char>(' ' + (state >> 16) % 90);
    }
    return text;
}

// A publisher with its key pair, and the updater's key loaded from its
// public key text; one pair for the whole suite (making one takes time).
class StoredVersionFile : public UpdaterTest::UpdaterFolder
{
protected:
    static void SetUpTestSuite()
    {
        publisher = new UpdatePublisher;
        other = new UpdatePublisher;
    }
    static void TearDownTestSuite()
    {
        delete publisher;
        delete other;
        publisher = other = nullptr;
    }
    void SetUp() override
    {
        UpdaterFolder::SetUp();
        ASSERT_TRUE(publisher->IsReady());
        ASSERT_TRUE(other->IsReady());
        // gtest makes a new fixture object for each test, so the key is loaded anew each time; 0
        // means success.
        ASSERT_EQ(LoadUpdateKey(publisher->GetPublicKeyText().c_str(), key), 0);
    }

    static UpdatePublisher* publisher;
    static UpdatePublisher* other;
    UpdateKey key;
};

UpdatePublisher* StoredVersionFile::publisher = nullptr;
UpdatePublisher* StoredVersionFile::other = nullptr;

} // namespace

// Each 128-byte block gives its 127-byte piece back in the low bytes of its
// result; the output is 128 bytes per block, zero behind the last piece.
TEST_F(StoredVersionFile, BlocksGiveTheirPiecesBackAt127ByteSteps)
{
    for (const std::size_t length : {std::size_t{1}, std::size_t{126}, std::size_t{127}, std::size_t{128},
                                     std::size_t{300}, std::size_t{127 * 9}})
    {
        const std::string packed = NoiseText(length, static_cast<unsigned>(length));
        const std::string stored = publisher->StorePacked(packed);
        // Rounds up to whole pieces: 127 bytes give 253 / 127 = 1 block, 128 bytes give 254 / 127
        // = 2.
        const std::size_t blocks = (length + 126) / 127;
        ASSERT_EQ(stored.size(), blocks * 128) << length;

        // The five old bytes must be gone afterwards: the size check below would fail if the call
        // appended to the vector.
        std::vector<std::uint8_t> out(5, 0xee);
        ASSERT_TRUE(RsaPublicDecrypt(stored.data(), stored.size(), key, out)) << length;
        ASSERT_EQ(out.size(), blocks * 128) << length;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)), packed)
            << length;
        // For 300 bytes, three blocks give 384 bytes, and the last 84 must be zero.
        EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(length), out.end()),
                  std::string(out.size() - length, '\0'))
            << length;
    }
}

TEST_F(StoredVersionFile, OpensWhatThePublisherStored)
{
    for (const std::string& text : {std::string("MagicVersionFile\r\n"), NoiseText(5000, 7)})
    {
        const std::string stored = publisher->Store(text);
        ASSERT_FALSE(stored.empty());
        // Both outputs start with old text: success must replace the one and clear the other.
        std::string opened = "old";
        std::string error = "old";
        ASSERT_TRUE(OpenStoredVersionFile(stored.data(), stored.size(), key, opened, error)) << error;
        EXPECT_EQ(opened, text);
        EXPECT_EQ(error, "");
    }
}

// Nothing verifies the data: a wrong key or damaged data fail only when the
// result is unpacked, without reading past any buffer.
TEST_F(StoredVersionFile, RefusesOrFailsToUnpackWhatItCannotOpen)
{
    const std::string text = NoiseText(3000, 11);
    const std::string stored = publisher->Store(text);
    // With more than 384 bytes, the byte at half the size lies beyond the first block, and cutting
    // off 200 bytes still leaves a whole block.
    ASSERT_GT(stored.size(), 3u * 128);
    std::string flippedFirst = stored;
    flippedFirst[3] = static_cast<char>(flippedFirst[3] ^ 0x40);
    std::string flippedMiddle = stored;
    flippedMiddle[stored.size() / 2] = static_cast<char>(flippedMiddle[stored.size() / 2] ^ 1);
    UpdateKey empty;

    struct Case
    {
        const char* name;
        const void* data;
        std::size_t size;
        const UpdateKey* key;
        const char* error;
    };
    // A size of 1 is less than a block, yet it counts as data and fails only at the unpacking; no
    // pointer, no bytes or no key end earlier with the other error.
    const Case cases[] = {
        {"no data", nullptr, 128, &key, "no data decrypted"},
        {"no bytes", stored.data(), 0, &key, "no data decrypted"},
        {"key not loaded", stored.data(), stored.size(), &empty, "no data decrypted"},
        {"first block damaged", flippedFirst.data(), flippedFirst.size(), &key, "unzip error"},
        {"middle block damaged", flippedMiddle.data(), flippedMiddle.size(), &key, "unzip error"},
        {"cut short", stored.data(), stored.size() - 200, &key, "unzip error"},
        {"one odd byte", stored.data(), 1, &key, "unzip error"},
    };
    for (const Case& c : cases)
    {
        std::string opened = "old";
        std::string error;
        EXPECT_FALSE(OpenStoredVersionFile(c.data, c.size, *c.key, opened, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(opened, "") << c.name;
    }

    // This file is whole but stored with the other key pair, so only the unpacking shows that the
    // key is wrong.
    const std::string foreign = other->Store(text);
    std::string opened, error;
    EXPECT_FALSE(OpenStoredVersionFile(foreign.data(), foreign.size(), key, opened, error));
    EXPECT_EQ(error, "unzip error");

    std::vector<std::uint8_t> out(3, 1);
    EXPECT_FALSE(RsaPublicDecrypt(stored.data(), stored.size(), empty, out));
    EXPECT_TRUE(out.empty());
}
