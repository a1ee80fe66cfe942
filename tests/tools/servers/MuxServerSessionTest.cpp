#include "tools/servers/MuxServerSession.h"

#include "tools/servers/ByteText.h"

#include <gtest/gtest.h>
#include <string>

using Fm3::ByteArray;
using Fm3::MuxFrame;
using Fm3::MuxServerSession;

namespace
{

ByteArray ClientFrame(const std::uint8_t* key, int number, const std::string& payload)
{
    ByteArray bytes = Fm3::ToByteArray(payload);
    if (key)
    {
        ByteArray cipher;
        MuxFrame::EncryptPayload(key, static_cast<std::uint32_t>(number), bytes, cipher);
        bytes = cipher;
    }
    ByteArray frame;
    MuxFrame::MakeData(frame, bytes);
    return frame;
}

} // namespace

// A payload too long for a frame gives no frame and is not counted, so the
// packets after it keep their numbers (and their IVs).
TEST(MuxServerSessionTest, APayloadThatFitsNoFrameIsNotCountedAsSent)
{
    MuxServerSession session;
    EXPECT_FALSE(MuxServerSession::Fits(std::string(65528, 'x')));
    EXPECT_TRUE(MuxServerSession::Fits(std::string(65527, 'x')));
    EXPECT_EQ(session.MakeData(std::string(70000, 'x')), "");
    EXPECT_EQ(session.dataSent, 0);
    EXPECT_EQ(session.MakeData("2command=update"), std::string("\0\x0f\0", 3) + "2command=update");
    EXPECT_EQ(session.dataSent, 1);
}

// An encrypted session owns a client frame only when it decrypts with its
// key at the packet number the session reads next; a plain one owns any.
TEST(MuxServerSessionTest, AnEncryptedSessionOwnsOnlyTheFramesOfItsKeyAndNumber)
{
    MuxServerSession session;
    for (std::size_t i = 0; i < sizeof session.key; ++i)
        session.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::uint8_t other[sizeof session.key] = {};
    EXPECT_TRUE(session.IsOwnData(ClientFrame(nullptr, 0, "plain")));
    session.hasKey = true;
    session.dataRead = 3;
    EXPECT_TRUE(session.IsOwnData(ClientFrame(session.key, 3, "1command=login")));
    EXPECT_TRUE(session.IsOwnData(ClientFrame(session.key, 3, "command=login&nick=\xc3\xa9lise\tx")));
    EXPECT_FALSE(session.IsOwnData(ClientFrame(other, 3, "1command=login")));
    EXPECT_FALSE(session.IsOwnData(ClientFrame(session.key, 2, "login")));
    EXPECT_FALSE(session.IsOwnData(ClientFrame(session.key, 3, std::string("bin\xff\xfe" "ary", 8))));
    EXPECT_TRUE(session.IsOwnData(ClientFrame(session.key, 3, "")));
    EXPECT_FALSE(session.IsOwnData(ClientFrame(nullptr, 3, "not a ciphertext at all")));
    EXPECT_EQ(session.dataRead, 3);
    std::string payload;
    EXPECT_TRUE(session.TakeData(ClientFrame(session.key, 3, "1command=login"), payload));
    EXPECT_EQ(payload, "1command=login");
    EXPECT_EQ(session.dataRead, 4);
}
