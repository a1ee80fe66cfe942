/*
 * Calls FillRandomBytes on byte arrays and raw buffers and checks the count returned, the time
 * taken and that two fills differ.
 */
#include "engine/crypto/RandomBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace Fm3;

TEST(FillRandomBytes, FillsASessionKeyAtOnceAndDiffersEachTime)
{
    ByteArray first;
    ByteArray second;
    first.SetQuantity(24);
    second.SetQuantity(24);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FillRandomBytes(first), 24);
    EXPECT_EQ(FillRandomBytes(second), 24);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // No timer waits: far below one 13 ms step per byte.
    EXPECT_LT(elapsed, std::chrono::milliseconds(100));
    // Two random fills of 24 bytes agree by chance once in 2^192.
    EXPECT_NE(std::memcmp(first.GetArray(), second.GetArray(), 24), 0);
}

TEST(FillRandomBytes, CountsAndRefusals)
{
    ByteArray empty;
    EXPECT_EQ(FillRandomBytes(empty), 0);
    unsigned char buffer[3] = {};
    // A length of 0 is a success that fills nothing; a negative length or a null buffer gives -1.
    EXPECT_EQ(FillRandomBytes(buffer, 0), 0);
    EXPECT_EQ(FillRandomBytes(buffer, -1), -1);
    EXPECT_EQ(FillRandomBytes(nullptr, 3), -1);
}
