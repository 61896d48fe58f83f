#pragma once

// Renewing server tokens. Two separate operations: the desktop session's token pair (stored
// for offline use), and the upload token that the activity and media uploads look up.

#include <chrono>
#include <string>
#include <string_view>

#include "auth/network/settings.h"
#include "auth/offline/login.h"
#include "base/result.h"
#include "rt/task.h"

namespace vl::auth::offline {

inline constexpr std::string_view kDesktopRefreshPath = "/api/v1/auth/refresh/desktop";
inline constexpr std::string_view kUploadRefreshPath = "/api/v1/auth/refresh";
inline constexpr std::chrono::milliseconds kRefreshTimeout{30'000};

// When the stored access token has expired (and the device is online), trades the stored
// refresh token for a new pair, stores it and moves the cached profile's last online login;
// answers the session status either way. Blocking.
Result<LoginResult> refresh_desktop_tokens(const network::NetworkSettings& settings = {});

// Asks the service for a new upload token and stores it as the legacy access-token entry.
// Blocking; the first half of refresh_token_if_needed.
Status<> request_upload_token(const network::NetworkSettings& settings = {});

// The whole refresh of the upload token, which then empties the sync service's copy so that
// the service looks the new one up: "Token refreshed successfully", or the failure.
rt::Task<Result<std::string>> refresh_token_if_needed(network::NetworkSettings settings = {});

}  // namespace vl::auth::offline
