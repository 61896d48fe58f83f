#pragma once

// Signing a user in: online at the service (which stores the tokens and caches the profile
// with a bcrypt hash of the password), or offline against that cached profile; and the
// status of the session the stored tokens hold.
//
// Every operation here blocks (HTTP, credential store, user cache, bcrypt): a task calls it
// through rt::spawn_blocking. The answers carry the access token: never print one.

#include <chrono>
#include <string>
#include <string_view>

#include "auth/network/settings.h"
#include "base/result.h"
#include "commands_answers/login_result.h"
#include "json/value.h"
#include "storage/user_cache.h"

namespace vl::auth::offline {

using commands_answers::LoginResult;

inline constexpr std::string_view kLoginPath = "/api/v1/auth/login/desktop";
inline constexpr std::string_view kTodayTotalsPath =
    "/api/v1/logs/bulk-upload/desktop-activity/today-totals";

inline constexpr std::chrono::milliseconds kLoginTimeout{30'000};
inline constexpr std::chrono::milliseconds kIpEchoTimeout{5'000};
inline constexpr std::chrono::milliseconds kTodayTotalsTimeout{10'000};

// What expiresIn stands for when the answer has no usable one: a week.
inline constexpr std::int64_t kDefaultExpiresIn = 604'800;

inline constexpr std::string_view kNoCachedSession =
    "No cached session found. Please connect to internet to login.";

// Asks the service's health endpoint, then signs in online when it answers healthily, else
// offline; a failed online login is never retried offline. The offline failure comes wrapped
// in "Unable to login. Please check your internet connection and try again. Error: {}".
Result<LoginResult> login_desktop_offline(std::string_view email, std::string_view password,
                                          bool force_login,
                                          const network::NetworkSettings& settings = {});

// Signs in at the service, stores the tokens, caches the profile with the password's hash and
// asks for today's tracked total. Writes nothing before the tokens are known to be complete.
Result<LoginResult> online_login(std::string_view email, std::string_view password,
                                 bool force_login, const network::NetworkSettings& settings = {});

// Checks the typed password against the cached profile's hash and that the stored tokens are
// this user's and unexpired. Reads only; asks no network.
Result<LoginResult> offline_login(std::string_view email, std::string_view password);

// Whose session the stored tokens hold; the mode follows the public-endpoint probe. Reads
// only.
Result<LoginResult> check_auth_status(const network::NetworkSettings& settings = {});

// The user record of a login answer's "user" object (none: every default).
state::UserInfo user_info_from_answer(const json::Value* user, std::string_view typed_email);

// The user record of a cached profile (its hash and times stay behind).
state::UserInfo user_info_from_cache(const storage::CachedUser& cached);

}  // namespace vl::auth::offline
