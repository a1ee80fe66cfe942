/*
 * Computes SHA-256 digests into static buffers and renders them as hex. The file and buffer
 * functions each keep a buffer of their own, so a call to one leaves the other's last result
 * intact.
 */
#include "tools/updater/digest/FileDigest.h"

#include "engine/foundation/codec/Sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Fm3
{

const std::uint8_t* Sha256File(const char* path)
{
    static std::uint8_t digest[Sha256::DigestSize];
    // Cleared up front, so the early returns give zeros and not the previous file's digest; only
    // Final fills it.
    std::memset(digest, 0, sizeof digest);
    if (!path || !*path)
        return digest;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    Sha256 sha;
    std::uint8_t piece[4096];
    for (;;)
    {
        const ssize_t got = read(file, piece, sizeof piece);
        // A read interrupted by a signal is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            close(file);
            return digest;
        }
        if (got == 0)
            break;
        sha.Update(piece, static_cast<std::size_t>(got));
    }
    close(file);
    sha.Final(digest);
    return digest;
}

const std::uint8_t* Sha256Buffer(const void* data, std::size_t size)
{
    static std::uint8_t digest[Sha256::DigestSize];
    Sha256::Compute(digest, data, size);
    return digest;
}

String DigestToHex(const std::uint8_t* digest)
{
    if (!digest)
        return String("0");
    static const char Digits[] = "0123456789abcdef";
    char text[2 * Sha256::DigestSize];
    for (int i = 0; i < Sha256::DigestSize; ++i)
    {
        // High half first: the byte 0xa5 becomes "a5".
        text[2 * i] = Digits[digest[i] >> 4];
        text[2 * i + 1] = Digits[digest[i] & 15];
    }
    return String(static_cast<int>(sizeof text), text);
}

} // namespace Fm3
