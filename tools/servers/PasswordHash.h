#pragma once

#include <string>

namespace Fm3
{

// What the loopback servers keep of a password: a salted slow hash of the
// text the client sends (the game sends a digest of the player's
// password), "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", so that
// whoever reads the database cannot log in with what it holds. An empty
// text stays empty: no password opens it. A check that passed is
// remembered in memory only, as a digest keyed at random per process, so
// that the batches of a session cost no slow hash each. Thread-safe.
class PasswordHash
{
public:
    static constexpr int Iterations = 100000;
    static constexpr int SaltBytes = 16;
    static constexpr int HashBytes = 32;

    // The stored form of the client's text, with a salt of its own; empty
    // for an empty text, or when no random bytes are to be had.
    static std::string Make(const std::string& secret);
    // Whether the text is a stored form (rather than an earlier server's
    // plain digest).
    static bool IsStored(const std::string& text);
    // The stored form of a text that may be one already: an empty one or a
    // stored form as it is, a plain digest hashed.
    static std::string Stored(const std::string& text);
    // Whether the client's text opens the stored form; never an empty one,
    // nor one that is no stored form.
    static bool Matches(const std::string& stored, const std::string& secret);
};

} // namespace Fm3
