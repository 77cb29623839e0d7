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

NewToken makeToken(const TokenHashing& hashing);
// Splits a presented token; nothing when it has the wrong shape.
std::optional<std::pair<std::string, std::string>> splitToken(std::string_view token);
bool secretMatches(const std::string& hash, const std::string& secret);

std::string sha256Hex(std::string_view bytes);
std::string randomHex(std::size_t bytes);
bool initCrypto();

} // namespace svc
