#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "rt/task.h"

namespace vl::storage {

// The cost of the hashes this program writes; one hash takes a few hundred milliseconds.
inline constexpr unsigned long kPasswordHashCost = 12;

// A bcrypt hash of the password: the 60-character "$2b$12$..." text with a fresh random
// 16-byte salt. Only the first 72 bytes of the password count, as bcrypt defines; a password
// holding a NUL byte is refused (the hash would stop at it). Blocking: use the task form
// below from a task.
Result<std::string> hash_password(std::string_view password);

// Whether the password matches a bcrypt hash ("$2a$", "$2b$", "$2x$" or "$2y$" at any cost;
// the hash carries its own version, cost and salt). A hash that is no usable bcrypt text is
// an error. Blocking, like hash_password.
Result<bool> verify_password(std::string_view password, std::string_view hash);

// The same two on the blocking pool, so that the calling task's worker stays free.
rt::Task<Result<std::string>> hash_password_async(std::string password);
rt::Task<Result<bool>> verify_password_async(std::string password, std::string hash);

}  // namespace vl::storage
