/*
 * Runs texts through the encoder and compares exact results: unreserved ASCII characters stay,
 * other bytes become % and two upper-case hex digits.
 */
#include "engine/foundation/codec/PercentEncode.h"

#include <gtest/gtest.h>

using Fm3::PercentEncode;
using Fm3::String;

TEST(PercentEncode, KeepsTheUnreservedAndEncodesEveryOtherByte)
{
    struct Case
    {
        // A counted String, so that one row can hold a NUL byte.
        String text;
        const char* encoded;
    };
    const Case cases[] = {
        {String("a b&c=\xC3\xBC"), "a%20b%26c%3D%C3%BC"},
        {String("AZaz09!'()*-._~"), "AZaz09!'()*-._~"},
        {String("%+/?#\x7F"), "%25%2B%2F%3F%23%7F"},
        {String(3, "\0\xFF\n"), "%00%FF%0A"},
        {String(""), ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PercentEncode(c.text).GetText(), c.encoded);
}
