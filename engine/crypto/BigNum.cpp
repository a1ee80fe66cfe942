/*
 * Does unsigned arithmetic on arrays of 32-bit digits, from single-digit loops up to modular
 * exponentiation. BigNumModExp calls BigNumModMult for its squarings and multiplications; that
 * forms a double-width product with BigNumMult and reduces it through BigNumMod and BigNumDiv.
 * From BigNumMult up, results are built in local arrays and copied out last, so an output may
 * share storage with an input, and those arrays are wiped before returning. Nothing is kept
 * between calls.
 */
#include "engine/crypto/BigNum.h"

#include <string.h>

namespace Fm3
{

namespace
{

// The one top digit for which BigNumDiv cannot form top + 1 without wrapping to 0.
constexpr BigNumDigit MaxDigit = 0xFFFFFFFFu;

// Overwrites a temporary that held key material; not optimised away.
template <typename T>
void Wipe(T& storage)
{
    explicit_bzero(&storage, sizeof storage);
}

// Negative counts fail too; callers test this before they fill fixed-size local arrays.
bool InRange(int digits, int limit)
{
    return digits >= 0 && digits <= limit;
}

} // namespace

void BigNumDecode(BigNumDigit* a, int count, const std::uint8_t* bytes, int length)
{
    // j runs on across digits from the last byte. Bytes 01 02 03 04 05 with count 2 give a[0] =
    // 0x02030405 and a[1] = 0x01.
    int j = length - 1;
    for (int i = 0; i < count; ++i)
    {
        BigNumDigit digit = 0;
        for (int shift = 0; j >= 0 && shift < BigNumDigitBitCount; --j, shift += 8)
            digit |= static_cast<BigNumDigit>(bytes[j]) << shift;
        a[i] = digit;
    }
}

void BigNumAssign(BigNumDigit* a, const BigNumDigit* b, int digits)
{
    for (int i = 0; i < digits; ++i)
        a[i] = b[i];
}

void BigNumAssignZero(BigNumDigit* a, int digits)
{
    for (int i = 0; i < digits; ++i)
        a[i] = 0;
}

int BigNumCmp(const BigNumDigit* a, const BigNumDigit* b, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
    {
        if (a[i] > b[i])
            return 1;
        if (a[i] < b[i])
            return -1;
    }
    return 0;
}

int BigNumDigits(const BigNumDigit* a, int digits)
{
    int i = digits - 1;
    while (i >= 0 && a[i] == 0)
        --i;
    return i + 1;
}

int BigNumDigitBits(BigNumDigit a)
{
    int bits = 0;
    while (a != 0)
    {
        ++bits;
        a >>= 1;
    }
    return bits;
}

BigNumDigit BigNumSub(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits)
{
    BigNumDigit borrow = 0;
    for (int i = 0; i < digits; ++i)
    {
        const std::uint64_t difference =
            static_cast<std::uint64_t>(b[i]) - static_cast<std::uint64_t>(c[i]) - borrow;
        a[i] = static_cast<BigNumDigit>(difference);
        // A negative difference wraps and sets bit 63: 0 - 1 stores 0xFFFFFFFF and borrows 1.
        borrow = static_cast<BigNumDigit>((difference >> 63) & 1u);
    }
    return borrow;
}

BigNumDigit BigNumLShift(BigNumDigit* a, const BigNumDigit* b, int bits, int digits)
{
    // A shift of 0 would make back 32, an undefined shift for a 32-bit digit, so it becomes a
    // plain copy; BigNumDiv relies on that when the divisor is already normalised.
    if (bits <= 0 || bits >= BigNumDigitBitCount)
    {
        BigNumAssign(a, b, digits);
        return 0;
    }
    const int back = BigNumDigitBitCount - bits;
    BigNumDigit carry = 0;
    for (int i = 0; i < digits; ++i)
    {
        const BigNumDigit digit = b[i];
        a[i] = (digit << bits) | carry;
        carry = digit >> back;
    }
    return carry;
}

BigNumDigit BigNumRShift(BigNumDigit* a, const BigNumDigit* b, int bits, int digits)
{
    if (bits <= 0 || bits >= BigNumDigitBitCount)
    {
        BigNumAssign(a, b, digits);
        return 0;
    }
    const int back = BigNumDigitBitCount - bits;
    BigNumDigit carry = 0;
    // Runs from the top because each digit's low bits move into the digit below.
    for (int i = digits - 1; i >= 0; --i)
    {
        const BigNumDigit digit = b[i];
        a[i] = (digit >> bits) | carry;
        carry = digit << back;
    }
    return carry;
}

BigNumDigit BigNumAddDigitMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, BigNumDigit d,
                               int digits)
{
    if (d == 0)
    {
        BigNumAssign(a, b, digits);
        return 0;
    }
    std::uint64_t carry = 0;
    for (int i = 0; i < digits; ++i)
    {
        // At most (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1: no overflow.
        const std::uint64_t sum = static_cast<std::uint64_t>(c[i]) * d + b[i] + carry;
        a[i] = static_cast<BigNumDigit>(sum);
        carry = sum >> 32;
    }
    return static_cast<BigNumDigit>(carry);
}

BigNumDigit BigNumSubDigitMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, BigNumDigit d,
                               int digits)
{
    if (d == 0)
    {
        BigNumAssign(a, b, digits);
        return 0;
    }
    std::uint64_t borrow = 0;
    for (int i = 0; i < digits; ++i)
    {
        const std::uint64_t product = static_cast<std::uint64_t>(c[i]) * d + borrow;
        const BigNumDigit low = static_cast<BigNumDigit>(product);
        const BigNumDigit digit = b[i];
        a[i] = digit - low;
        // The sum still fits 32 bits: when the high half is all ones, the product's low half is 0
        // and adds no borrow.
        borrow = (product >> 32) + (digit < low ? 1u : 0u);
    }
    return static_cast<BigNumDigit>(borrow);
}

void BigNumDigitMult(BigNumDigit a[2], BigNumDigit b, BigNumDigit c)
{
    const std::uint64_t product = static_cast<std::uint64_t>(b) * c;
    a[0] = static_cast<BigNumDigit>(product);
    a[1] = static_cast<BigNumDigit>(product >> 32);
}

BigNumDigit BigNumDigitDiv(const BigNumDigit b[2], BigNumDigit c)
{
    const std::uint64_t dividend = (static_cast<std::uint64_t>(b[1]) << 32) | b[0];
    return static_cast<BigNumDigit>(dividend / c);
}

bool BigNumMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits)
{
    if (!InRange(digits, BigNumMaxDigits))
        return false;
    BigNumDigit t[2 * BigNumMaxDigits];
    BigNumAssignZero(t, 2 * digits);
    const int bDigits = BigNumDigits(b, digits);
    const int cDigits = BigNumDigits(c, digits);
    // Row i leaves its carry in t[i + cDigits], a digit earlier rows have not reached, so it is
    // still 0.
    for (int i = 0; i < bDigits; ++i)
        t[i + cDigits] += BigNumAddDigitMult(&t[i], &t[i], c, b[i], cDigits);
    BigNumAssign(a, t, 2 * digits);
    Wipe(t);
    return true;
}

bool BigNumDiv(BigNumDigit* quotient, BigNumDigit* remainder, const BigNumDigit* dividend, int dividendDigits,
               const BigNumDigit* divisor, int divisorDigits)
{
    const int dDigits = InRange(divisorDigits, BigNumMaxDigits) ? BigNumDigits(divisor, divisorDigits) : 0;
    if (dDigits == 0 || !InRange(dividendDigits, 2 * BigNumMaxDigits))
    {
        if (InRange(dividendDigits, 2 * BigNumMaxDigits))
            BigNumAssignZero(quotient, dividendDigits);
        if (InRange(divisorDigits, BigNumMaxDigits))
            BigNumAssignZero(remainder, divisorDigits);
        return false;
    }

    // Normalise: shift divisor and dividend left until the divisor's top
    // digit has its top bit set.
    BigNumDigit cc[2 * BigNumMaxDigits + 1];
    BigNumDigit dd[BigNumMaxDigits];
    // The leading zero bits of the divisor: 31 for a divisor of 1, 0 when the top bit is already
    // set.
    const int shift = BigNumDigitBitCount - BigNumDigitBits(divisor[dDigits - 1]);
    // A dividend shorter than the divisor may fill fewer than dDigits digits of cc, yet all of
    // them go into the remainder below.
    BigNumAssignZero(cc, dDigits);
    cc[dividendDigits] = BigNumLShift(cc, dividend, shift, dividendDigits);
    BigNumLShift(dd, divisor, shift, dDigits);
    const BigNumDigit top = dd[dDigits - 1];

    BigNumDigit q[2 * BigNumMaxDigits];
    BigNumAssignZero(q, dividendDigits);
    for (int i = dividendDigits - dDigits; i >= 0; --i)
    {
        // An estimate that never exceeds the true digit: divide by one more
        // than the top divisor digit (all ones when that would overflow).
        BigNumDigit digit;
        // Traced for 2 / 1: shift is 31, so cc is {0, 1} and top is 0x80000000. The estimate 2^32
        // / 0x80000001 is 1 and leaves 0x80000000, which one correction turns into digit 2 and
        // remainder 0.
        if (top == MaxDigit)
            digit = cc[i + dDigits];
        else
            digit = BigNumDigitDiv(&cc[i + dDigits - 1], top + 1);
        // The digit above the window absorbs the borrow; it is 0 again once the corrections end.
        cc[i + dDigits] -= BigNumSubDigitMult(&cc[i], &cc[i], dd, digit, dDigits);

        // Correct upwards while the remainder is not below the divisor.
        while (cc[i + dDigits] != 0 || BigNumCmp(&cc[i], dd, dDigits) >= 0)
        {
            ++digit;
            cc[i + dDigits] -= BigNumSub(&cc[i], &cc[i], dd, dDigits);
        }
        q[i] = digit;
    }

    BigNumAssign(quotient, q, dividendDigits);
    BigNumAssignZero(remainder, divisorDigits);
    // Undoes the normalising shift; the bits it drops are 0, as cc is a multiple of 2^shift.
    BigNumRShift(remainder, cc, shift, dDigits);

    Wipe(cc);
    Wipe(dd);
    Wipe(q);
    return true;
}

bool BigNumMod(BigNumDigit* a, const BigNumDigit* b, int bDigits, const BigNumDigit* c, int cDigits)
{
    // A bDigits out of range leaves a untouched, while a zero c clears a through BigNumDiv.
    if (!InRange(bDigits, 2 * BigNumMaxDigits))
        return false;
    BigNumDigit t[2 * BigNumMaxDigits];
    const bool done = BigNumDiv(t, a, b, bDigits, c, cDigits);
    Wipe(t);
    return done;
}

bool BigNumModMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, const BigNumDigit* d,
                   int digits)
{
    BigNumDigit t[2 * BigNumMaxDigits];
    // The && keeps BigNumMod from reading t when BigNumMult refused the count and never filled it.
    const bool done = BigNumMult(t, b, c, digits) && BigNumMod(a, t, 2 * digits, d, digits);
    Wipe(t);
    return done;
}

bool BigNumModExp(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int cDigits,
                  const BigNumDigit* d, int dDigits)
{
    // With dDigits in range and d nonzero, the BigNumModMult calls below cannot fail, so their
    // results need no check.
    if (!InRange(dDigits, BigNumMaxDigits) || cDigits < 0 || BigNumDigits(d, dDigits) == 0)
        return false;

    // b, b^2 mod d and b^3 mod d.
    BigNumDigit powers[3][BigNumMaxDigits];
    BigNumDigit t[BigNumMaxDigits];
    BigNumAssign(powers[0], b, dDigits);
    BigNumModMult(powers[1], powers[0], b, d, dDigits);
    BigNumModMult(powers[2], powers[1], b, d, dDigits);

    BigNumAssignZero(t, dDigits);
    t[0] = 1;

    // Two exponent bits at a time from the top; leading zero pairs of the
    // top digit are skipped.
    const int significant = BigNumDigits(c, cDigits);
    for (int i = significant - 1; i >= 0; --i)
    {
        BigNumDigit digit = c[i];
        int bits = BigNumDigitBitCount;
        if (i == significant - 1)
        {
            // Ends because the top significant digit is nonzero. Exponent 13 is shifted 28 bits
            // left, leaving bits at 4.
            while ((digit >> (BigNumDigitBitCount - 2)) == 0)
            {
                digit <<= 2;
                bits -= 2;
            }
        }
        for (int j = 0; j < bits; j += 2, digit <<= 2)
        {
            // Two squarings raise t to the fourth power, making room for the next pair. For
            // exponent 13, pairs 3 and 1 take t from 1 to b^3 and then to (b^3)^4 * b = b^13.
            BigNumModMult(t, t, t, d, dDigits);
            BigNumModMult(t, t, t, d, dDigits);
            const BigNumDigit pair = digit >> (BigNumDigitBitCount - 2);
            if (pair != 0)
                BigNumModMult(t, t, powers[pair - 1], d, dDigits);
        }
    }

    BigNumAssign(a, t, dDigits);
    Wipe(powers);
    Wipe(t);
    return true;
}

} // namespace Fm3
