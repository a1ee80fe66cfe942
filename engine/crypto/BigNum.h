#pragma once

#include <cstdint>

namespace Fm3
{

// Multi-precision unsigned arithmetic for the RSA public-key operation.
// A number is an array of 32-bit digits, least significant digit first, with
// its digit count passed beside it. Results go to caller storage, which may
// be the same as an operand except where noted.
//
// Digit counts: numbers of at most BigNumMaxDigits digits (moduli up to
// 2048 bits), products of at most 2 * BigNumMaxDigits digits. Functions with
// temporaries of their own check these limits.
using BigNumDigit = std::uint32_t;

constexpr int BigNumMaxDigits = 65;
constexpr int BigNumDigitBitCount = 32;

// Big-endian bytes to count digits. Missing high digits become 0; bytes
// beyond count digits (the most significant ones) are ignored.
void BigNumDecode(BigNumDigit* a, int count, const std::uint8_t* bytes, int length);

// a = b.
void BigNumAssign(BigNumDigit* a, const BigNumDigit* b, int digits);
// a = 0.
void BigNumAssignZero(BigNumDigit* a, int digits);
// -1, 0 or 1 as a is below, equal to or above b.
int BigNumCmp(const BigNumDigit* a, const BigNumDigit* b, int digits);
// The number of significant digits of a (0 for zero).
int BigNumDigits(const BigNumDigit* a, int digits);
// The bit length of one digit, 0 to 32.
int BigNumDigitBits(BigNumDigit a);

// a = b - c; returns the borrow (0 or 1).
BigNumDigit BigNumSub(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits);
// a = b << bits and a = b >> bits, for bits below 32; return the bits shifted
// out (in the low bits for the left shift, the high bits for the right one).
BigNumDigit BigNumLShift(BigNumDigit* a, const BigNumDigit* b, int bits, int digits);
BigNumDigit BigNumRShift(BigNumDigit* a, const BigNumDigit* b, int bits, int digits);
// a = b + c * d for the single digit d; returns the carry out.
BigNumDigit BigNumAddDigitMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, BigNumDigit d,
                               int digits);
// a = b - c * d for the single digit d; returns the borrow out.
BigNumDigit BigNumSubDigitMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, BigNumDigit d,
                               int digits);
// The 64-bit product of two digits: a[0] low digit, a[1] high digit.
void BigNumDigitMult(BigNumDigit a[2], BigNumDigit b, BigNumDigit c);
// The two-digit number b (b[0] low) divided by the digit c. The quotient must
// fit one digit: b[1] below c.
BigNumDigit BigNumDigitDiv(const BigNumDigit b[2], BigNumDigit c);

// a = b * c; a has 2 * digits digits. False (a untouched) when digits is
// above BigNumMaxDigits.
bool BigNumMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits);
// quotient = dividend / divisor (dividendDigits digits) and remainder =
// dividend mod divisor (divisorDigits digits). The divisor must not be zero;
// dividendDigits at most 2 * BigNumMaxDigits, divisorDigits at most
// BigNumMaxDigits. False (and both results zero) when a limit is broken.
bool BigNumDiv(BigNumDigit* quotient, BigNumDigit* remainder, const BigNumDigit* dividend, int dividendDigits,
               const BigNumDigit* divisor, int divisorDigits);
// a = b mod c (a has cDigits digits).
bool BigNumMod(BigNumDigit* a, const BigNumDigit* b, int bDigits, const BigNumDigit* c, int cDigits);
// a = b * c mod d, all of digits digits.
bool BigNumModMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, const BigNumDigit* d,
                   int digits);
// a = b ^ c mod d; a and b have dDigits digits, the exponent c has cDigits.
// Exponent 0 gives 1.
bool BigNumModExp(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int cDigits,
                  const BigNumDigit* d, int dDigits);

} // namespace Fm3
