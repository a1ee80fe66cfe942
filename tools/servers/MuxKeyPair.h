#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct evp_pkey_st;

namespace Fm3
{

// The RSA key pair a loopback multiplexer server reads the session keys of
// encrypted opens with: the process's test key (1024 bits, exponent 65537,
// made once per process) unless it made a pair of its own, as a new server
// process does.
class MuxKeyPair
{
public:
    MuxKeyPair() = default;
    ~MuxKeyPair();

    MuxKeyPair(const MuxKeyPair&) = delete;
    MuxKeyPair& operator=(const MuxKeyPair&) = delete;

    // A new pair of its own in place of the one before; false when none
    // could be made (the one before stays).
    bool MakeOwn();
    // Whether there is a key at all (the test key could be made).
    bool IsUsable() const;

    // The public half, as the client's settings hold it.
    std::string GetExponentHex() const;
    std::string GetModulusHex() const;

    // Decrypts one 128-byte RSA block with the private key, no padding.
    bool DecryptBlock(const std::uint8_t* in, std::vector<std::uint8_t>& out) const;
    // The 24-byte session key of an encrypted open line (the six-bit text
    // after "&*" up to the next blank): false when the line holds no key or
    // it does not decrypt. block receives the whole decrypted block.
    bool ReadSessionKey(const std::string& line, std::uint8_t* key, std::vector<std::uint8_t>* block = nullptr) const;

    // The bytes of a six-bit text (no padding); false for a foreign
    // character.
    static bool SixBitDecode(const std::string& text, std::vector<std::uint8_t>& out);

private:
    evp_pkey_st* Key() const;

    evp_pkey_st* own = nullptr;
};

} // namespace Fm3
