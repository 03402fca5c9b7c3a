#pragma once

#include <string>
#include <string_view>

namespace tarvelo::cloud {

// Hex text of n random bytes from the system's generator.
std::string random_hex(std::size_t bytes);
// The SHA-256 digest of a secret, as stored: sessions and push tokens are random, so a fast digest suffices
// and a copy of the database gives nobody a usable secret.
std::string secret_digest(std::string_view secret);
// Compares two digests in time that does not depend on where they differ.
bool same_digest(std::string_view a, std::string_view b);

// Account passwords as Argon2id strings (salt and cost inside). At most a few hashes run at once: each takes
// tens of megabytes.
std::string hash_password(std::string_view password);
bool password_matches(std::string_view stored_hash, std::string_view password);
// Spends the same time as a real check, for an e-mail address with no account.
void waste_password_check(std::string_view password);

}  // namespace tarvelo::cloud
