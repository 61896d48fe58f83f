#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::auth::offline {

// The credential-store service and entries of the offline token set.
inline constexpr std::string_view kTokenService = "Vantrell";
inline constexpr std::string_view kAccessTokenEntry = "offline_access_token";
inline constexpr std::string_view kRefreshTokenEntry = "offline_refresh_token";
inline constexpr std::string_view kTokenExpiryEntry = "offline_token_expiry";

// The tokens the server handed out, with their expiry times in Unix seconds (UTC).
struct OfflineTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_token_expiry = 0;
  std::int64_t refresh_token_expiry = 0;

  friend bool operator==(const OfflineTokens&, const OfflineTokens&) = default;
};

struct TokenExpiry {
  std::int64_t access_token_expiry = 0;
  std::int64_t refresh_token_expiry = 0;

  friend bool operator==(const TokenExpiry&, const TokenExpiry&) = default;
};

// The stored form of the expiry entry: {"access_token_expiry":N,"refresh_token_expiry":N}.
std::string token_expiry_json(const TokenExpiry& expiry);

// All operations block on the credential store and print their progress to standard output;
// no line holds a token. Failure texts carry the store's own text.

// Reads the three entries in order; the first failure ends the load.
Result<OfflineTokens> load_offline_tokens();
// Writes the three entries in order; an entry written before a failure stays written.
Status<> save_offline_tokens(const OfflineTokens& tokens);
// Deletes all three entries. An entry that was not there counts as cleared; any other failed
// delete makes the whole clear fail, after every delete has been tried.
Status<> clear_offline_tokens();
// The expiry entry alone, without console lines.
Result<TokenExpiry> load_token_expiry();
// Whether all three entries are stored: false as soon as one is missing; when none is missing
// but one cannot be read (a locked or unreachable keyring), the failure of the first such
// entry in the texts of load_offline_tokens, since the tokens may well be there.
Result<bool> has_stored_tokens();
// now >= the expiry (now in whole Unix seconds); the error of load_token_expiry otherwise.
Result<bool> is_access_token_expired();
Result<bool> is_refresh_token_expired();

}  // namespace vl::auth::offline
