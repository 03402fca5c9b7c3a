#pragma once

#include <string>

namespace tarvelo {

// The first administrator's hash. The built-in password is printed in the README, so a slow hash of it guards
// nothing and would only slow down the making of every new file; it gets the light setting of PINs, and the owner
// must choose a password of their own at the first sign-in. A password given at installation gets the full hash.
std::string hash_initial_admin_password();

}  // namespace tarvelo
