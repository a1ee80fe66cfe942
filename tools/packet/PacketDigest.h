#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fm3
{

// The packet hash a version file lists for a packet: it binds every byte the
// packet installs. It is the SHA-256 over, for each file of the packet in
// the order the version file lists them, the path's length (u32
// little-endian), the path, the size of the installed form (u64
// little-endian) and the SHA-256 of the installed form; as 64 lower-case hex
// digits. A packet without files has 64 zeros.
//
// A file that is missing on disk is added with AddMissing, which gives a
// hash no release lists.
class PacketDigest
{
public:
    static constexpr std::size_t DigestSize = 32;

    // A file of the packet: its path and the SHA-256 of its installed form of
    // size bytes.
    void Add(const std::string& path, std::uint64_t size, const std::uint8_t* digest);
    // A file with its installed form given whole.
    void AddContent(const std::string& path, const void* data, std::size_t size);
    void AddMissing(const std::string& path);

    // The hash as 64 lower-case hex digits.
    std::string Hex() const;

private:
    std::string record;
    std::size_t files = 0;
};

} // namespace Fm3
