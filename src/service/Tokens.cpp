#include "service/Tokens.h"

#include <sodium.h>
#include <stdexcept>

namespace svc {

bool initCrypto() {
    // libsodium returns 1 when it was already started, so only a negative result is a failure.
    return sodium_init() >= 0;
}

TokenHashing defaultTokenHashing() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

TokenHashing lightTokenHashing() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // The extra byte holds the ending zero that libsodium writes: 8 bytes need 17, and pop_back
    // leaves 16 characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

namespace {

std::string hashSecret(const std::string& secret, const TokenHashing& hashing) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.c_str(), secret.size(), hashing.opsLimit, hashing.memLimit) != 0)
        throw std::runtime_error("token hashing ran out of memory");
    return out;
}

} // namespace

NewToken makeToken(const TokenHashing& hashing) {
    NewToken t;
    t.lookup = randomHex(8);
    std::string secret = randomHex(32);
    t.hash = hashSecret(secret, hashing);
    t.token = t.lookup + "." + secret;
    sodium_memzero(secret.data(), secret.size());
    return t;
}

std::optional<std::pair<std::string, std::string>> splitToken(std::string_view token) {
    auto dot = token.find('.');
    // A missing dot gives npos and fails here too. The sizes match makeToken's 8 and 32 random
    // bytes in hex.
    if (dot != 16 || token.size() != 16 + 1 + 64) return std::nullopt;
    for (char c : token)
        if (c != '.' && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return std::pair{std::string(token.substr(0, dot)), std::string(token.substr(dot + 1))};
}

bool secretMatches(const std::string& hash, const std::string& secret) {
    // The stored hash carries its own settings, so tokens made under other limits still verify.
    return crypto_pwhash_str_verify(hash.c_str(), secret.c_str(), secret.size()) == 0;
}

std::optional<std::string> rehashed(const std::string& hash, const std::string& secret,
                                    const TokenHashing& hashing) {
    if (crypto_pwhash_str_needs_rehash(hash.c_str(), hashing.opsLimit, hashing.memLimit) == 0)
        return std::nullopt;
    return hashSecret(secret, hashing);
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

} // namespace svc
