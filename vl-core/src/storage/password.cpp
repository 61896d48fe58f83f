#include "storage/password.h"

#include <crypt.h>
#include <string.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace vl::storage {

namespace {

// bcrypt reads at most this many bytes of a password.
constexpr std::size_t kBcryptKeyBytes = 72;

// crypt_r's work area, wiped when it goes: it holds copies of the password.
struct CryptArea {
  CryptArea() : data(std::make_unique<crypt_data>()) { explicit_bzero(data.get(), sizeof *data); }
  ~CryptArea() { explicit_bzero(data.get(), sizeof *data); }
  CryptArea(const CryptArea&) = delete;
  CryptArea& operator=(const CryptArea&) = delete;
  std::unique_ptr<crypt_data> data;
};

std::string errno_text(int error, std::string_view fallback) {
  if (error == 0) return std::string(fallback);
  return std::error_code(error, std::generic_category()).message();
}

bool is_bcrypt_setting(std::string_view hash) {
  return hash.size() > 4 && hash.starts_with("$2") &&
         (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'x' || hash[2] == 'y') && hash[3] == '$';
}

// Runs bcrypt on the password's first 72 bytes with `setting` (a salt text or a whole hash).
// Bytes beyond 72 never reach bcrypt, which would ignore them anyway; passing them could only
// trip libxcrypt's own upper limit on passphrase length.
Result<std::string> run_bcrypt(std::string_view password, const char* setting) {
  std::string key(password.substr(0, kBcryptKeyBytes));
  CryptArea area;
  errno = 0;
  const char* out = crypt_r(key.c_str(), setting, area.data.get());
  int error = errno;
  explicit_bzero(key.data(), key.size());
  // A setting libxcrypt refuses comes back as EINVAL: for a stored hash, an unusable hash.
  if (!out || out[0] == '*')
    return Err{errno_text(error == EINVAL ? 0 : error, "invalid bcrypt hash")};
  return std::string(out);
}

// Compares without stopping at the first difference.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  if (password.find('\0') != std::string_view::npos)
    return Err{"the password contains a NUL character"};
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  errno = 0;
  if (!crypt_gensalt_rn("$2b$", kPasswordHashCost, nullptr, 0, setting, sizeof setting))
    return Err{errno_text(errno, "could not make a bcrypt salt")};
  return run_bcrypt(password, setting);
}

Result<bool> verify_password(std::string_view password, std::string_view hash) {
  if (!is_bcrypt_setting(hash) || hash.find('\0') != std::string_view::npos)
    return Err{"invalid bcrypt hash"};
  // No hash this program writes can come from such a password.
  if (password.find('\0') != std::string_view::npos) return false;
  std::string setting(hash);
  auto computed = run_bcrypt(password, setting.c_str());
  if (!computed) return Err{computed.error()};
  return same_text(*computed, hash);
}

rt::Task<Result<std::string>> hash_password_async(std::string password) {
  auto job = [p = std::move(password)] { return hash_password(p); };
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::move(*joined);
}

rt::Task<Result<bool>> verify_password_async(std::string password, std::string hash) {
  auto job = [p = std::move(password), h = std::move(hash)] { return verify_password(p, h); };
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::move(*joined);
}

}  // namespace vl::storage
