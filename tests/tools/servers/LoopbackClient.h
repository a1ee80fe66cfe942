#pragma once

// Test support: raw exchanges with a server on 127.0.0.1.

#include "engine/network/mux/MuxConnection.h"
#include "tools/servers/ByteText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

// A connection to the port that waits at most 10 s for each read; -1 when
// refused.
inline int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

struct RawAnswer
{
    bool connected = false;
    bool reset = false; // the last read failed rather than seeing the close
    std::string bytes;
};

// Sends the request and reads the answer to the close, or up to limit bytes
// (then closes first).
inline RawAnswer ExchangeRaw(int port, const std::string& request, std::size_t limit = 64u << 20)
{
    RawAnswer answer;
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return answer;
    answer.connected = true;
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    ssize_t read = 0;
    while (answer.bytes.size() < limit && (read = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.bytes.append(buffer, static_cast<std::size_t>(read));
    ::close(fd);
    answer.reset = read < 0;
    return answer;
}

// The multiplexer's six-bit text of the bytes, as the HTTP road carries a
// packet that is not letters and digits alone.
inline std::string SixBitText(const std::string& bytes)
{
    Fm3::String text;
    Fm3::SixBitEncode(text, Fm3::ToByteArray(bytes), 0, static_cast<int>(bytes.size()));
    return text.GetText();
}

// A session key as a client sends it in an encrypted open: left-aligned
// under the top byte of a 128-byte block, raised to the server's public
// exponent (hex) modulo its modulus (hex), six-bit encoded after "*"; empty
// when it cannot be made.
inline std::string SealedSessionKey(const std::string& exponentHex, const std::string& modulusHex,
                                    const std::vector<std::uint8_t>& key)
{
    std::uint8_t block[128] = {};
    std::memcpy(block + 1, key.data(), key.size() < 127 ? key.size() : 127);
    BIGNUM* exponent = nullptr;
    BIGNUM* modulus = nullptr;
    BN_hex2bn(&exponent, exponentHex.c_str());
    BN_hex2bn(&modulus, modulusHex.c_str());
    BIGNUM* message = BN_bin2bn(block, sizeof block, nullptr);
    BIGNUM* cipher = BN_new();
    BN_CTX* context = BN_CTX_new();
    std::uint8_t sealed[128] = {};
    const bool made = exponent && modulus && BN_mod_exp(cipher, message, exponent, modulus, context) == 1 &&
                      BN_bn2binpad(cipher, sealed, sizeof sealed) == 128;
    BN_CTX_free(context);
    for (BIGNUM* number : {exponent, modulus, message, cipher})
        BN_free(number);
    return made ? "*" + SixBitText(std::string(reinterpret_cast<char*>(sealed), sizeof sealed))
                : std::string();
}
