/*
 * Checks the big number arithmetic with small cases worked out by hand, then with random numbers
 * against OpenSSL. Numbers are vectors of 32-bit digits, lowest digit first, while random inputs
 * start as big-endian bytes. The same bytes go through Decode for the code under test and through
 * Oracle::Number for OpenSSL; ToDigits brings OpenSSL's answer back to digits of the same count,
 * so a comparison covers the leading zeros too. The generators have fixed seeds, so the loop index
 * printed on a failure names a case that can be repeated.
 */
#include "engine/crypto/BigNum.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Fm3;

namespace
{

using Digits = std::vector<BigNumDigit>;
using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::mt19937& random, int length)
{
    Bytes bytes(static_cast<std::size_t>(length));
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The caller chooses the digit count: shorter input is filled with zero digits at the top, longer
// input loses its leading bytes.
Digits Decode(const Bytes& bytes, int digits)
{
    Digits a(static_cast<std::size_t>(digits));
    BigNumDecode(a.data(), digits, bytes.data(), static_cast<int>(bytes.size()));
    return a;
}

// OpenSSL's numbers as the oracle; every number made is freed with it.
class Oracle
{
public:
    Oracle() : context(BN_CTX_new()) {}
    ~Oracle()
    {
        for (BIGNUM* number : numbers)
            BN_free(number);
        BN_CTX_free(context);
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    // The oracle keeps ownership: the pointer is valid until the oracle is destroyed and must not
    // be freed by the test.
    BIGNUM* Number(const Bytes& bytes)
    {
        numbers.push_back(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
        return numbers.back();
    }
    BIGNUM* Fresh()
    {
        numbers.push_back(BN_new());
        return numbers.back();
    }
    static Digits ToDigits(const BIGNUM* number, int digits)
    {
        // BN_bn2binpad pads with zeros on the left and returns -1 if the number needs more bytes,
        // so a result too wide for the digits fails here instead of being cut.
        Bytes bytes(static_cast<std::size_t>(digits) * 4);
        EXPECT_GE(BN_bn2binpad(number, bytes.data(), static_cast<int>(bytes.size())), 0);
        return Decode(bytes, digits);
    }

    BN_CTX* context;

private:
    std::vector<BIGNUM*> numbers;
};

} // namespace

TEST(BigNum, DecodeReadsBigEndianBytes)
{
    EXPECT_EQ(Decode({0x01, 0x00, 0x01}, 1), Digits({65537}));
    EXPECT_EQ(Decode({0x01, 0x00, 0x01}, 3), Digits({65537, 0, 0}));
    // Leading bytes beyond the digits are dropped.
    EXPECT_EQ(Decode({0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 2),
              Digits({0x05060708, 0x01020304}));
    EXPECT_EQ(Decode({}, 2), Digits({0, 0}));
}

TEST(BigNum, DigitHelpers)
{
    EXPECT_EQ(BigNumDigitBits(0), 0);
    EXPECT_EQ(BigNumDigitBits(1), 1);
    EXPECT_EQ(BigNumDigitBits(0x80000000u), 32);
    // The count is the index of the highest nonzero digit plus one, so the zero inside the number
    // still counts: 7 at index 2 gives 3.
    const Digits a = {5, 0, 7, 0};
    EXPECT_EQ(BigNumDigits(a.data(), 4), 3);
    EXPECT_EQ(BigNumDigits(Digits(4, 0).data(), 4), 0);
    // The upper three digits equal those of a, so the comparison has to go down to the lowest,
    // where 5 < 6 decides.
    const Digits b = {6, 0, 7, 0};
    EXPECT_EQ(BigNumCmp(a.data(), b.data(), 4), -1);
    EXPECT_EQ(BigNumCmp(b.data(), a.data(), 4), 1);
    EXPECT_EQ(BigNumCmp(a.data(), a.data(), 4), 0);

    Digits r(2);
    // 2^32 - 1: the low digit borrows from the upper one, which absorbs it, so no borrow is
    // returned. In 0 - 1 below nothing absorbs it: the digits wrap to all ones and the borrow 1
    // comes back.
    EXPECT_EQ(BigNumSub(r.data(), Digits({0, 1}).data(), Digits({1, 0}).data(), 2), 0u);
    EXPECT_EQ(r, Digits({0xFFFFFFFF, 0}));
    EXPECT_EQ(BigNumSub(r.data(), Digits({0, 0}).data(), Digits({1, 0}).data(), 2), 1u);
    EXPECT_EQ(r, Digits({0xFFFFFFFF, 0xFFFFFFFF}));

    // The top bit of the low digit moves into bit 0 of the upper one: 0xC0000000 << 1 is
    // 0x80000000, plus 1. The bit pushed out at the top is returned as 1.
    EXPECT_EQ(BigNumLShift(r.data(), Digits({0x80000001, 0xC0000000}).data(), 1, 2), 1u);
    EXPECT_EQ(r, Digits({0x00000002, 0x80000001}));
    // To the right, the bit pushed out at the bottom is returned in the place it would have in the
    // next lower digit, hence 0x80000000 and not 1.
    EXPECT_EQ(BigNumRShift(r.data(), Digits({0x00000003, 0x00000001}).data(), 1, 2), 0x80000000u);
    EXPECT_EQ(r, Digits({0x80000001, 0}));
    // A shift by 0 is a case of its own: taking the carry with a shift by 32 - 0 would be
    // undefined for a 32-bit digit.
    EXPECT_EQ(BigNumLShift(r.data(), Digits({7, 9}).data(), 0, 2), 0u);
    EXPECT_EQ(r, Digits({7, 9}));

    BigNumDigit product[2];
    // (2^32 - 1)^2 = 2^64 - 2^33 + 1, so the low digit is 1 and the high digit 2^32 - 2.
    BigNumDigitMult(product, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(product[0], 1u);
    EXPECT_EQ(product[1], 0xFFFFFFFEu);
    // 0x7FFFFFFF * 2^32 divided by 2^31 is 0x7FFFFFFF * 2. The high digit is below the divisor,
    // which is what keeps the quotient within one digit.
    const BigNumDigit two[2] = {0, 0x7FFFFFFF};
    EXPECT_EQ(BigNumDigitDiv(two, 0x80000000u), 0xFFFFFFFEu);

    // 1 + 2 * (2^64 - 1) = 2^65 - 1: two digits of all ones and a carry of 1.
    EXPECT_EQ(
        BigNumAddDigitMult(r.data(), Digits({1, 0}).data(), Digits({0xFFFFFFFF, 0xFFFFFFFF}).data(), 2, 2),
        1u);
    EXPECT_EQ(r, Digits({0xFFFFFFFF, 0xFFFFFFFF}));
    // Low digit: 1 - 3 wraps to 0xFFFFFFFE and borrows. High digit: 0 - 3 - 1 wraps to 0xFFFFFFFC,
    // and that borrow is returned.
    EXPECT_EQ(BigNumSubDigitMult(r.data(), Digits({1, 0}).data(), Digits({1, 1}).data(), 3, 2), 1u);
    EXPECT_EQ(r, Digits({0xFFFFFFFE, 0xFFFFFFFC}));
}

// Products and divisions of random sizes against the oracle, with divisors
// whose top digit is all ones (no room for the estimate's +1) and with a
// single low bit (the widest normalising shift).
TEST(BigNum, MultAndDivMatchTheOracle)
{
    std::mt19937 random(1234);
    Oracle oracle;
    for (int i = 0; i < 300; ++i)
    {
        // The sizes are drawn independently, so the dividend can be shorter than the divisor; then
        // the quotient can be 0 and the remainder the dividend itself.
        const int divisorDigits = 1 + static_cast<int>(random() % BigNumMaxDigits);
        const int dividendDigits = 1 + static_cast<int>(random() % (2 * BigNumMaxDigits));
        Bytes dividendBytes = RandomBytes(random, dividendDigits * 4);
        Bytes divisorBytes = RandomBytes(random, divisorDigits * 4);
        // The bytes are big-endian, so the first four form the top digit. The bytes 0, 0, 0, 1
        // make it 1, with 31 leading zero bits.
        switch (i % 3)
        {
            case 0:
                std::fill(divisorBytes.begin(), divisorBytes.begin() + 4, 0xFF);
                break;
            case 1:
                std::fill(divisorBytes.begin(), divisorBytes.begin() + 4, 0x00);
                divisorBytes[3] = 1;
                break;
            default:
                break;
        }
        const Digits dividend = Decode(dividendBytes, dividendDigits);
        const Digits divisor = Decode(divisorBytes, divisorDigits);

        // A quotient can need as many digits as the dividend (divisor 1), a remainder as many as
        // the divisor.
        Digits quotient(static_cast<std::size_t>(dividendDigits));
        Digits remainder(static_cast<std::size_t>(divisorDigits));
        ASSERT_TRUE(BigNumDiv(quotient.data(), remainder.data(), dividend.data(), dividendDigits,
                              divisor.data(), divisorDigits));

        BIGNUM* q = oracle.Fresh();
        BIGNUM* r = oracle.Fresh();
        ASSERT_EQ(BN_div(q, r, oracle.Number(dividendBytes), oracle.Number(divisorBytes), oracle.context), 1);
        ASSERT_EQ(quotient, Oracle::ToDigits(q, dividendDigits)) << i;
        ASSERT_EQ(remainder, Oracle::ToDigits(r, divisorDigits)) << i;

        // The product of two numbers of the divisor's size.
        const Bytes otherBytes = RandomBytes(random, divisorDigits * 4);
        // Two numbers of n digits can have a product of 2n digits.
        Digits product(2 * static_cast<std::size_t>(divisorDigits));
        ASSERT_TRUE(BigNumMult(product.data(), divisor.data(), Decode(otherBytes, divisorDigits).data(),
                               divisorDigits));
        BIGNUM* p = oracle.Fresh();
        ASSERT_EQ(BN_mul(p, oracle.Number(divisorBytes), oracle.Number(otherBytes), oracle.context), 1);
        ASSERT_EQ(product, Oracle::ToDigits(p, 2 * divisorDigits)) << i;
    }
}

TEST(BigNum, DivRefusesZeroDivisorAndOversizedNumbers)
{
    // Filled with 9 beforehand, so the zeros expected below show that a refused division clears
    // both outputs.
    Digits quotient(4, 9);
    Digits remainder(2, 9);
    const Digits dividend = {1, 2, 3, 4};
    EXPECT_FALSE(BigNumDiv(quotient.data(), remainder.data(), dividend.data(), 4, Digits({0, 0}).data(), 2));
    EXPECT_EQ(quotient, Digits(4, 0));
    EXPECT_EQ(remainder, Digits(2, 0));

    // One digit more than the limit. The count alone must cause the refusal, as the digits
    // themselves are small.
    Digits big(BigNumMaxDigits + 1, 1);
    Digits out(2 * (BigNumMaxDigits + 1));
    EXPECT_FALSE(BigNumMult(out.data(), big.data(), big.data(), BigNumMaxDigits + 1));
    EXPECT_FALSE(BigNumModExp(out.data(), big.data(), big.data(), 1, big.data(), BigNumMaxDigits + 1));
}

TEST(BigNum, ModExpMatchesTheOracle)
{
    std::mt19937 random(65537);
    Oracle oracle;
    constexpr int Digits1024 = 32;
    for (int i = 0; i < 12; ++i)
    {
        // 128 bytes are 32 digits. Setting the top bit makes the modulus a full 1024 bits long,
        // and setting the lowest makes it odd, as an RSA modulus is.
        Bytes modulusBytes = RandomBytes(random, 128);
        modulusBytes[0] |= 0x80;
        modulusBytes[127] |= 1;
        const Bytes baseBytes = RandomBytes(random, 128); // may exceed the modulus
        // Half the runs with the public exponent 65537, half with random
        // exponents of 1 to 1024 bits.
        Bytes exponentBytes = {0x01, 0x00, 0x01};
        if (i % 2 == 1)
            exponentBytes = RandomBytes(random, 1 + static_cast<int>(random() % 128));
        // Rounds up to whole digits: 3 bytes take 1 digit, 5 bytes take 2.
        const int exponentDigits = (static_cast<int>(exponentBytes.size()) + 3) / 4;

        Digits result(Digits1024);
        ASSERT_TRUE(BigNumModExp(result.data(), Decode(baseBytes, Digits1024).data(),
                                 Decode(exponentBytes, exponentDigits).data(), exponentDigits,
                                 Decode(modulusBytes, Digits1024).data(), Digits1024));

        BIGNUM* expected = oracle.Fresh();
        ASSERT_EQ(BN_mod_exp(expected, oracle.Number(baseBytes), oracle.Number(exponentBytes),
                             oracle.Number(modulusBytes), oracle.context),
                  1);
        EXPECT_EQ(result, Oracle::ToDigits(expected, Digits1024)) << i;
    }
}

TEST(BigNum, ModExpSmallExponents)
{
    const Digits modulus = {1000003, 0};
    // The base is 0x912345678, above the modulus, so even the exponent 1 has to reduce it.
    const Digits base = {0x12345678, 0x9};
    const Digits baseModulo = {static_cast<BigNumDigit>(((0x9ull << 32) | 0x12345678u) % 1000003u), 0};
    // Exponent 0 must give 1. For exponent 2 the reduced base is below 1000003, so its square
    // stays near 10^12 at most and fits 64 bits.
    struct Case
    {
        BigNumDigit exponent;
        Digits result;
    } cases[] = {
        {0, {1, 0}},
        {1, baseModulo},
        {2,
         {static_cast<BigNumDigit>(static_cast<std::uint64_t>(baseModulo[0]) * baseModulo[0] % 1000003u), 0}},
    };
    for (const Case& c : cases)
    {
        // The 77 shows whether the upper digit is really written as 0.
        Digits result(2, 77);
        ASSERT_TRUE(BigNumModExp(result.data(), base.data(), &c.exponent, 1, modulus.data(), 2));
        EXPECT_EQ(result, c.result) << c.exponent;
    }
    // The result may be written over the base.
    Digits inPlace = base;
    const BigNumDigit one = 1;
    ASSERT_TRUE(BigNumModExp(inPlace.data(), inPlace.data(), &one, 1, modulus.data(), 2));
    EXPECT_EQ(inPlace, baseModulo);
}
