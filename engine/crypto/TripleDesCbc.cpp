/*
 * Encrypts and decrypts whole byte arrays as chained 8-byte blocks. Encryption XORs each plaintext
 * block with the chain value, encrypts it in place in the output and chains on the result;
 * decryption reverses this block by block, then checks and strips the padding. Once computed, the
 * chain value is wiped on every return path.
 */
#include "engine/crypto/TripleDesCbc.h"

#include "engine/crypto/TripleDes.h"

#include <string.h>

namespace Fm3
{

int TripleDesCbcEncrypt(const std::uint8_t key[24], const std::uint8_t iv[8], const ByteArray& in,
                        ByteArray& out)
{
    // Read before out is resized: in may be the same array and would then report the padded
    // length.
    const int length = in.GetQuantity();
    // A length of 13 gives pad 3 and total 16; a length of 16 gives pad 8 and total 24.
    const int pad = 8 - (length % 8);
    const int total = length + pad;

    TripleDes cipher(key);
    std::uint8_t chain[8];
    cipher.EncryptBlock(iv, chain);

    // Sized first, so that in and out may be one array: byte i is read
    // before it is written.
    out.SetQuantity(total);
    if (out.GetQuantity() != total)
    {
        out.SetQuantity(0);
        explicit_bzero(chain, sizeof chain);
        return 1;
    }
    const std::uint8_t* source = in.GetArray();
    std::uint8_t* target = out.GetArray();
    for (int i = 0; i < total; ++i)
    {
        const std::uint8_t plain = i < length ? source[i] : static_cast<std::uint8_t>(pad);
        target[i] = plain ^ chain[i % 8];
        if (i % 8 == 7)
        {
            cipher.EncryptBlock(target + i - 7, target + i - 7);
            memcpy(chain, target + i - 7, 8);
        }
    }
    explicit_bzero(chain, sizeof chain);
    return 0;
}

int TripleDesCbcDecrypt(const std::uint8_t key[24], const std::uint8_t iv[8], const ByteArray& in,
                        ByteArray& out, bool strict)
{
    const int length = in.GetQuantity();
    if (length <= 0 || length % 8 != 0)
    {
        out.SetQuantity(0);
        return 2;
    }

    TripleDes cipher(key);
    std::uint8_t chain[8];
    cipher.EncryptBlock(iv, chain);

    out.SetQuantity(length);
    if (out.GetQuantity() != length)
    {
        out.SetQuantity(0);
        explicit_bzero(chain, sizeof chain);
        return 2;
    }
    const std::uint8_t* source = in.GetArray();
    std::uint8_t* target = out.GetArray();
    for (int block = 0; block < length; block += 8)
    {
        // Copied first because target may overwrite source, and the next block needs this
        // ciphertext as its chain value.
        std::uint8_t cipherText[8];
        memcpy(cipherText, source + block, 8);
        cipher.DecryptBlock(cipherText, target + block);
        for (int k = 0; k < 8; ++k)
            target[block + k] ^= chain[k];
        memcpy(chain, cipherText, 8);
    }
    explicit_bzero(chain, sizeof chain);

    const int pad = target[length - 1];
    if (pad < 1 || pad > 8)
        return 2;
    if (strict)
    {
        // Starts at 2 because the last byte is pad itself; pad 3 compares the bytes at length - 2
        // and length - 3.
        for (int k = 2; k <= pad; ++k)
        {
            if (target[length - k] != pad)
                return 2;
        }
    }
    out.SetQuantity(length - pad);
    return 0;
}

} // namespace Fm3
