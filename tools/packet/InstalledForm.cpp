#include "tools/packet/InstalledForm.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "tools/packet/PacketDigest.h"

#include <strings.h>

namespace Fm3
{

bool IsProgramFile(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "game" || name == "updater")
        return true;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const char* extension = name.c_str() + dot;
    return ::strcasecmp(extension, ".exe") == 0 || ::strcasecmp(extension, ".dll") == 0 ||
           ::strcasecmp(extension, ".so") == 0;
}

void MakeInstalledForm(const std::string& path, char* data, std::size_t size)
{
    if (IsProgramFile(path) || size == 0)
        return;
    ScrambleData(String(path.c_str()), data, static_cast<int>(size));
}

// The scrambler's keystream of one path, taken on piece by piece: 32-bit
// words from the generator seeded with the DJB2 hash of the path lower-cased
// (A-Z) with '\\' read as '/', each word's bytes least significant first.
struct InstalledFormStream::Keystream
{
    explicit Keystream(std::uint32_t seed) : generator(seed) {}

    RandomGenerator generator;
    std::uint32_t word = 0;
    int used = 4;
};

namespace
{

std::uint32_t KeystreamSeed(const std::string& path)
{
    const String key = String(path.c_str()).ToLower();
    const char* text = key.GetText();
    std::uint32_t hash = 5381;
    for (int i = 0; i < key.GetLength(); ++i)
    {
        const char c = text[i] == '\\' ? '/' : text[i];
        hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
    }
    return hash;
}

} // namespace

InstalledFormStream::InstalledFormStream(const std::string& path)
{
    if (!IsProgramFile(path))
        keystream = new Keystream(KeystreamSeed(path));
}

InstalledFormStream::~InstalledFormStream()
{
    delete keystream;
}

void InstalledFormStream::Apply(char* data, std::size_t size)
{
    if (!keystream)
        return;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (keystream->used == 4)
        {
            keystream->word = keystream->generator.NextUInt32();
            keystream->used = 0;
        }
        data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) ^
                                    static_cast<std::uint8_t>(keystream->word >> (8 * keystream->used)));
        ++keystream->used;
    }
}

std::string PacketHash(const std::vector<PacketFile>& files)
{
    PacketDigest digest;
    for (const PacketFile& file : files)
    {
        std::string installed = file.bytes;
        MakeInstalledForm(file.path, installed.data(), installed.size());
        digest.AddContent(file.path, installed.data(), installed.size());
    }
    return digest.Hex();
}

} // namespace Fm3
