/*
 * Sends one vector and one colour through the object stream and checks the bytes in between. A
 * small holder object writes both values after its base part. The test compares the tail of the
 * saved stream with floats encoded by hand, then loads and links the stream and compares the
 * restored values. A last save with an understated record size has to fail.
 */
#include "engine/foundation/stream/MathsStream.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Fm3;

namespace
{

// An object whose record carries one vector and one colour.
class MathsHolder : public Object
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new MathsHolder; }
    void Load(Stream& stream, StreamLink* record) override
    {
        // Base part first, then vector, then colour: the reads must follow the order in Save, as
        // nothing between the two values tells them apart.
        Object::Load(stream, record);
        vectorRead = ReadVector3f(stream, vector);
        colorRead = ReadColorRGBA(stream, color);
    }
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        WriteVector3f(stream, vector);
        WriteColorRGBA(stream, color);
    }
    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        // Three floats and four floats of 4 bytes each; shortBy lowers the sum so that a test can
        // announce less than Save writes.
        return Object::GetStreamSize(version) + 12 + 16 - shortBy;
    }

    Vector3f vector;
    ColorRGBA color;
    bool vectorRead = false;
    bool colorRead = false;
    int shortBy = 0;
};

FM3_IMPLEMENT_TYPE(MathsHolder, "MathsStreamTest.Holder", Object)

std::string Save(MathsHolder* holder)
{
    Stream stream;
    stream.Insert(holder);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
        return std::string();
    std::string bytes(buffer, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(buffer);
    return bytes;
}

std::string Le(std::initializer_list<float> values)
{
    std::string out;
    for (float f : values)
    {
        // Shifting puts the low byte first whatever the host's byte order: 1.5f has the bits
        // 0x3FC00000 and gives 00 00 C0 3F.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((bits >> (8 * k)) & 0xff);
    }
    return out;
}

TEST(MathsStream, VectorAndColourAreFloatsInFieldOrder)
{
    Object::InstallFactory(MathsHolder::ClassType(), &MathsHolder::Factory);
    Pointer<MathsHolder> holder(new MathsHolder);
    holder->vector = Vector3f(1.5f, -2, 1e-7f);
    holder->color = ColorRGBA(0.25f, 0.5f, 0.75f, 1);
    const std::string bytes = Save(holder);
    // 28 bytes of values and the 4-byte count; with fewer, the start position given to substr
    // below could wrap around.
    ASSERT_GE(bytes.size(), 32u);
    // Before the record's dynamic-attribute count.
    EXPECT_EQ(bytes.substr(bytes.size() - 4 - 28, 28), Le({1.5f, -2, 1e-7f, 0.25f, 0.5f, 0.75f, 1}));

    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(stream.Link());
    ASSERT_EQ(stream.GetObjectCount(), 1);
    Pointer<MathsHolder> loaded(static_cast<MathsHolder*>(stream.GetObjectAt(0)));
    EXPECT_TRUE(loaded->vectorRead);
    EXPECT_TRUE(loaded->colorRead);
    EXPECT_EQ(loaded->vector, holder->vector);
    EXPECT_FALSE(loaded->color != holder->color);

    // A writer that runs out of room reports it.
    holder->shortBy = 4;
    // The record now announces 4 bytes fewer than it writes; the helper turns the failed save into
    // an empty string.
    EXPECT_TRUE(Save(holder).empty());
}

} // namespace
