/*
 * Turns a password text into a salted PBKDF2 string and checks a text against such a string. Make
 * draws a salt, derives the hash and joins scheme, count, salt and hash with dollar signs; Matches
 * takes them apart, derives again with the count and salt it finds and compares the results. Ahead
 * of that slow path stands a process-wide map under its own mutex, from a stored form to an HMAC
 * of the text that last opened it, so a repeated check costs one HMAC and one lookup.
 */
#include "tools/servers/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Fm3
{

namespace
{

const char* const Scheme = "pbkdf2-sha256";

std::string Hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Takes lower-case digits only, as Hex writes them: "4f" gives 4 * 16 + 15 = 79. After a false
// return, bytes may hold the pairs read before the bad one.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k)
        {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

bool Derive(const std::string& secret, const std::vector<unsigned char>& salt, int iterations, unsigned char* out)
{
    return PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), PasswordHash::HashBytes, out) == 1;
}

// The checks that passed, by stored form: the digest of the text that
// opened it, keyed at random per process.
constexpr std::size_t MaxRemembered = 8192;
std::mutex passedLock;
std::unordered_map<std::string, std::string> passed;

std::string Keyed(const std::string& secret)
{
    // Both statics are set once, on the first call. If no random key could be drawn, ready stays
    // false for the life of the process and each result is empty, which turns the remembering off
    // but leaves the slow check working.
    static unsigned char key[32] = {};
    static const bool ready = RAND_bytes(key, sizeof key) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ready || !HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(secret.data()),
                        secret.size(), digest, &length))
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool Passed(const std::string& stored, const std::string& keyed)
{
    std::lock_guard<std::mutex> guard(passedLock);
    const auto found = passed.find(stored);
    // An empty digest means that Keyed failed and must not match. The sizes are compared first
    // because CRYPTO_memcmp reads the same count from both sides.
    return !keyed.empty() && found != passed.end() && found->second.size() == keyed.size() &&
           CRYPTO_memcmp(found->second.data(), keyed.data(), keyed.size()) == 0;
}

void RememberPassed(const std::string& stored, const std::string& keyed)
{
    if (keyed.empty())
        return;
    std::lock_guard<std::mutex> guard(passedLock);
    // At the limit the whole map goes, which costs each form one more slow hash at its next check.
    if (passed.size() >= MaxRemembered)
        passed.clear();
    passed[stored] = keyed;
}

} // namespace

std::string PasswordHash::Make(const std::string& secret)
{
    if (secret.empty())
        return {};
    std::vector<unsigned char> salt(SaltBytes);
    unsigned char hash[HashBytes];
    if (RAND_bytes(salt.data(), SaltBytes) != 1 || !Derive(secret, salt, Iterations, hash))
        return {};
    return std::string(Scheme) + "$" + std::to_string(Iterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Hex(hash, sizeof hash);
}

bool PasswordHash::IsStored(const std::string& text)
{
    // A backward search from position 0 can match only at the start, so this tests the prefix; the
    // other parts are checked in Matches.
    return text.rfind(std::string(Scheme) + "$", 0) == 0;
}

std::string PasswordHash::Stored(const std::string& text)
{
    return text.empty() || IsStored(text) ? text : Make(text);
}

bool PasswordHash::Matches(const std::string& stored, const std::string& secret)
{
    if (!IsStored(stored))
        return false;
    const std::string keyed = Keyed(secret);
    if (Passed(stored, keyed))
        return true;
    // "pbkdf2-sha256$<iterations>$<salt>$<hash>"
    const std::size_t first = stored.find('$');
    const std::size_t second = stored.find('$', first + 1);
    const std::size_t third = stored.find('$', second + 1);
    if (third == std::string::npos)
        return false;
    const std::string count = stored.substr(first + 1, second - first - 1);
    char* end = nullptr;
    const long iterations = std::strtol(count.c_str(), &end, 10);
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
    unsigned char hash[HashBytes];
    // The order matters: the count must lie within 1 to 1000000 before it is cast to int and spent
    // on hashing, and expected must be 32 bytes long before the comparison reads that many.
    if (count.empty() || *end != '\0' || iterations < 1 || iterations > 10 * Iterations ||
        !FromHex(stored.substr(second + 1, third - second - 1), salt) || !FromHex(stored.substr(third + 1), expected) ||
        expected.size() != sizeof hash || !Derive(secret, salt, static_cast<int>(iterations), hash) ||
        CRYPTO_memcmp(hash, expected.data(), sizeof hash) != 0)
        return false;
    RememberPassed(stored, keyed);
    return true;
}

} // namespace Fm3
