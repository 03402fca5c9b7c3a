/*
 * Makes random secrets, digests them and hashes passwords with libsodium. Functions that generate
 * or hash call ready first, and the password functions also hold a Slot, so at most four threads
 * do that memory-heavy work at once while others wait.
 */
#include "secrets.h"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>

namespace tarvelo::cloud {
namespace {

std::counting_semaphore<4>& hashing_slots() {
    static std::counting_semaphore<4> slots(4);
    return slots;
}

struct Slot {
    Slot() { hashing_slots().acquire(); }
    ~Slot() { hashing_slots().release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

void ready() {
    // A local static is set once even when threads race here; sodium_init returns a negative
    // number only on failure.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not start");
}

}  // namespace

std::string random_hex(std::size_t bytes) {
    ready();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // One extra character for the zero that sodium_bin2hex writes, removed afterwards: 3 bytes
    // need 7 characters and return 6.
    std::string out(bytes * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    out.pop_back();
    return out;
}

std::string secret_digest(std::string_view secret) {
    ready();
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    return out;
}

bool same_digest(std::string_view a, std::string_view b) {
    // Lengths come first because sodium_memcmp reads a.size() bytes from both sides. Two empty
    // digests do not match.
    return a.size() == b.size() && a.size() > 0 && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(std::string_view password) {
    ready();
    Slot slot;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool password_matches(std::string_view stored_hash, std::string_view password) {
    ready();
    Slot slot;
    // The verifier needs zero-terminated text, which a string_view does not promise.
    const std::string h(stored_hash);
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void waste_password_check(std::string_view password) {
    // hash_password has released its Slot by the time password_matches takes one, so a caller
    // never holds two.
    static const std::string dummy = hash_password("no account has this password");
    password_matches(dummy, password);
}

}  // namespace tarvelo::cloud
