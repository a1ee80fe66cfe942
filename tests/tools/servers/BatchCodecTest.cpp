/*
 * Checks the text format of the server batches from single characters up to whole bodies. Escaping
 * comes first, since command lines and reply columns rely on it to keep their separators apart
 * from data. Command lines are then encoded and decoded, and joined into a body that ends with a
 * digest.
 */
#include "tools/servers/BatchCodec.h"

#include <gtest/gtest.h>

using Fm3::BatchCodec;

TEST(BatchCodecTest, FiveCharactersAreEscapedAndReadBack)
{
    const std::string text = "a\n&;=\\b\xc3\xaf";
    // Each of the five becomes a backslash and its character code in two decimal digits, such as
    // 10 for the line end and 38 for &. The bytes of the UTF-8 letter pass unchanged.
    EXPECT_EQ(BatchCodec::Escape(text), "a\\10\\38\\59\\61\\92b\xc3\xaf");
    std::string back;
    ASSERT_TRUE(BatchCodec::Unescape(BatchCodec::Escape(text), back));
    EXPECT_EQ(back, text);
}

TEST(BatchCodecTest, MalformedEscapesAreRefused)
{
    // Two digits are required, and they must name one of the five: 11 and 60 are well formed but
    // stand for other characters.
    for (const char* text : {"\\", "x\\1", "\\1a", "\\a1", "\\11", "\\60", "\\9"})
    {
        SCOPED_TRACE(text);
        std::string out;
        EXPECT_FALSE(BatchCodec::Unescape(text, out));
    }
}

TEST(BatchCodecTest, BodyIsTheLinesAndTheDigestOfTheLinesRunTogether)
{
    const std::string body = BatchCodec::SignedBody({"command=a&x=1", "command=b"});
    // One joined string gives the digest of the two lines, so line ends are not part of what is
    // digested.
    const std::string digest = BatchCodec::Digest({"command=a&x=1command=b"});
    EXPECT_EQ(body, "command=a&x=1\ncommand=b\n" + digest);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(digest, BatchCodec::Digest({"command=a&x=1\ncommand=b"}));
    EXPECT_EQ(BatchCodec::CommandLines(body), (std::vector<std::string>{"command=a&x=1", "command=b"}));
    EXPECT_EQ(BatchCodec::DigestLine(body), digest);
    // Without commands the digest still comes after a line end.
    EXPECT_EQ(BatchCodec::SignedBody({}), "\n" + BatchCodec::Digest({}));
    EXPECT_EQ(BatchCodec::BodyOf("POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc"), "abc");
    EXPECT_EQ(BatchCodec::BodyOf("POST / HTTP/1.0\r\n"), "");
}

TEST(BatchCodecTest, CommandLinesAreDecodedInOrder)
{
    const BatchCodec::Pairs parameters = {{"nick", "a&b=c"}, {"x", ""}, {"n;", "1"}};
    const std::string line = BatchCodec::CommandLine("get;it", parameters);
    EXPECT_EQ(line, "command=get\\59it&nick=a\\38b\\61c&x=&n\\59=1");
    // CommandName returns the name still escaped; DecodeCommandLine unescapes it.
    EXPECT_EQ(BatchCodec::CommandName(line), "get\\59it");
    std::string name;
    BatchCodec::Pairs decoded;
    ASSERT_TRUE(BatchCodec::DecodeCommandLine(line, name, decoded));
    EXPECT_EQ(name, "get;it");
    EXPECT_EQ(decoded, parameters);

    // In turn: the first key is not command, a value has a one-digit escape, and a parameter name
    // has an escape for 7, which is not one of the five.
    for (const char* bad : {"cmd=x&a=1", "command=x&a=\\7", "command=x&\\55=1"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(BatchCodec::DecodeCommandLine(bad, name, decoded));
    }
}

TEST(BatchCodecTest, ReplyLinesEscapeTheirColumns)
{
    // The empty column stays as two adjacent semicolons, so later columns keep their position.
    EXPECT_EQ(BatchCodec::ReplyLine("getghost", 0, {"a;b", "", "x\ny"}), "getghost;0;a\\59b;;x\\10y\n");
    EXPECT_EQ(BatchCodec::ReplyLine("authorize", 2, {"77"}), "authorize;2;77\n");
    EXPECT_EQ(BatchCodec::ReplyLine("stats_ads", 0, {}), "stats_ads;0\n");
}
