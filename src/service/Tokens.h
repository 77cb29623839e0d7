#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace svc {

// A token is "<lookup>.<secret>": the lookup finds its row, the secret is checked against a slow
// hash (Argon2id through libsodium); the server never stores or logs the secret.
struct NewToken {
    std::string token;  // handed to the player once
    std::string lookup; // stored
    std::string hash;   // stored
};

struct TokenHashing {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
// Interactive limits by default; tests may lower them.
TokenHashing defaultTokenHashing();
// The least libsodium allows, for a service whose database sits beside the tokens it guards.
TokenHashing lightTokenHashing();

NewToken makeToken(const TokenHashing& hashing);
// Splits a presented token; nothing when it has the wrong shape.
std::optional<std::pair<std::string, std::string>> splitToken(std::string_view token);
bool secretMatches(const std::string& hash, const std::string& secret);
// A new hash of a secret that matched when `hash` was made with other limits than `hashing`'s (so a
// service whose limits changed brings its tokens' hashes to them as they are used); else nothing.
std::optional<std::string> rehashed(const std::string& hash, const std::string& secret,
                                    const TokenHashing& hashing);

std::string sha256Hex(std::string_view bytes);
std::string randomHex(std::size_t bytes);
bool initCrypto();

} // namespace svc
