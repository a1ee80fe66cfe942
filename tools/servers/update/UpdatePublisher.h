#pragma once

#include <string>

namespace Fm3
{

// The publishing side of the update host, for tests and demonstrations: a
// fresh 1024-bit RSA key pair made when the publisher is made (never stored),
// the stored form of version files under its private key, and the public key
// as the updater's key setting.
//
// Stored form: the text packed with PackBytes, cut into 127-byte pieces (the
// last one shorter), each read as a little-endian number m and written as the
// 128-byte little-endian c = m^d mod n; no padding. The updater's public
// operation gives each piece back in the low 127 bytes of its block.
class UpdatePublisher
{
public:
    static constexpr int BlockBytes = 128;
    static constexpr int PieceBytes = 127;

    UpdatePublisher();
    ~UpdatePublisher();

    UpdatePublisher(const UpdatePublisher&) = delete;
    UpdatePublisher& operator=(const UpdatePublisher&) = delete;

    // False when no key pair could be made.
    bool IsReady() const { return ready; }

    // The public key as 200 characters of standard Base64 over the blob of u32
    // big-endian length and "ssh-rsa", the exponent, and the 128-byte modulus
    // (numbers big-endian): the updater's key setting.
    std::string GetPublicKeyText() const;
    // The public exponent and the modulus, big-endian.
    const std::string& GetExponent() const { return exponent; }
    const std::string& GetModulus() const { return modulus; }

    // The stored form of a version file's plain text; empty when packing fails.
    std::string Store(const std::string& text) const;
    // The stored form of bytes already packed: 128 bytes per 127-byte piece.
    std::string StorePacked(const std::string& packed) const;

private:
    struct Key;
    Key* key = nullptr;
    bool ready = false;
    std::string exponent;
    std::string modulus;
};

} // namespace Fm3
