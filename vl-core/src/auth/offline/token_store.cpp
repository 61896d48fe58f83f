#include "auth/offline/token_store.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <vector>

#include "json/text.h"
#include "json/value.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/credentials/store.h"

namespace vl::auth::offline {

namespace {

platform::CredentialResult<std::string> read_entry(std::string_view entry) {
  return platform::credential_store().read(kTokenService, entry);
}

// "Failed to load access token: {store's text} (offline_access_token)"
std::string read_failure(std::string_view what, const platform::CredentialError& error,
                         std::string_view entry) {
  return fmt::format("Failed to load {}: {} ({})", what, error.text(), entry);
}

// Why an expiry text could not be taken: it is no JSON at all, or a member is missing or no
// signed 64-bit integer.
struct ExpiryFault {
  bool not_json = false;
  std::string text;
};

Result<TokenExpiry, ExpiryFault> parse_token_expiry(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return Err{ExpiryFault{true, parsed.error().text()}};
  auto member = [&](std::string_view key) -> std::optional<std::int64_t> {
    const json::Value* v = parsed->find(key);
    return v ? v->as_int64() : std::nullopt;
  };
  auto access = member("access_token_expiry");
  if (!access) return Err{ExpiryFault{false, "Invalid access token expiry"}};
  auto refresh = member("refresh_token_expiry");
  if (!refresh) return Err{ExpiryFault{false, "Invalid refresh token expiry"}};
  return TokenExpiry{*access, *refresh};
}

std::int64_t now_seconds() { return platform::clock().now().seconds; }

}  // namespace

std::string token_expiry_json(const TokenExpiry& expiry) {
  std::string out;
  json::Writer w(out, false);
  w.begin_object();
  w.key("access_token_expiry");
  w.integer(expiry.access_token_expiry);
  w.key("refresh_token_expiry");
  w.integer(expiry.refresh_token_expiry);
  w.end_object();
  return out;
}

Result<OfflineTokens> load_offline_tokens() {
  console::outf("🔓 Loading tokens from {}...", platform::kCredentialStoreName);
  OfflineTokens tokens;

  auto access = read_entry(kAccessTokenEntry);
  if (!access) return Err{read_failure("access token", access.error(), kAccessTokenEntry)};
  tokens.access_token = std::move(access).value();
  console::outf("  ✅ Access token loaded ({} chars)", tokens.access_token.size());

  auto refresh = read_entry(kRefreshTokenEntry);
  if (!refresh) return Err{read_failure("refresh token", refresh.error(), kRefreshTokenEntry)};
  tokens.refresh_token = std::move(refresh).value();
  console::outf("  ✅ Refresh token loaded ({} chars)", tokens.refresh_token.size());

  auto stored_expiry = read_entry(kTokenExpiryEntry);
  if (!stored_expiry)
    return Err{read_failure("token expiry", stored_expiry.error(), kTokenExpiryEntry)};
  auto expiry = parse_token_expiry(*stored_expiry);
  if (!expiry) {
    const ExpiryFault& fault = expiry.error();
    if (fault.not_json) return Err{fmt::format("Failed to parse expiry data: {}", fault.text)};
    return Err{fault.text};
  }
  tokens.access_token_expiry = expiry->access_token_expiry;
  tokens.refresh_token_expiry = expiry->refresh_token_expiry;
  console::out("  ✅ Token expiry loaded");
  console::outf("🔓 All tokens loaded successfully from {}", platform::kCredentialStoreName);
  return tokens;
}

Status<> save_offline_tokens(const OfflineTokens& tokens) {
  auto& store = platform::credential_store();
  console::outf("🔐 Saving tokens to {}...", platform::kCredentialStoreName);
  console::outf("📊 Token lengths - Access: {}, Refresh: {}", tokens.access_token.size(),
                tokens.refresh_token.size());

  if (auto written = store.write(kTokenService, kAccessTokenEntry, tokens.access_token); !written) {
    console::outf("  ❌ Access token save failed: {}", written.error().text());
    return Err{fmt::format("Failed to save access token: {}", written.error().text())};
  }
  console::outf("  ✅ Access token saved ({} chars)", tokens.access_token.size());

  if (auto written = store.write(kTokenService, kRefreshTokenEntry, tokens.refresh_token);
      !written) {
    console::outf("  ❌ Refresh token save failed: {}", written.error().text());
    return Err{fmt::format("Failed to save refresh token: {}", written.error().text())};
  }
  console::outf("  ✅ Refresh token saved ({} chars)", tokens.refresh_token.size());

  std::string expiry = token_expiry_json({tokens.access_token_expiry, tokens.refresh_token_expiry});
  if (auto written = store.write(kTokenService, kTokenExpiryEntry, expiry); !written) {
    console::outf("  ❌ Token expiry save failed: {}", written.error().text());
    return Err{fmt::format("Failed to save token expiry: {}", written.error().text())};
  }
  console::out("  ✅ Token expiry saved");
  console::outf("🔐 All tokens saved successfully to {}", platform::kCredentialStoreName);
  return ok_unit;
}

Status<> clear_offline_tokens() {
  struct Step {
    std::string_view entry;
    std::string_view label;  // the start of the console lines
    std::string_view item;   // the name in the list of failures
  };
  static constexpr Step kSteps[] = {
      {kAccessTokenEntry, "Access token", "access_token"},
      {kRefreshTokenEntry, "Refresh token", "refresh_token"},
      {kTokenExpiryEntry, "Token expiry", "token_expiry"},
  };

  auto& store = platform::credential_store();
  console::outf("🗑️  Clearing tokens from {}...", platform::kCredentialStoreName);
  std::vector<std::string> failures;     // every delete that did not succeed
  std::vector<std::string> not_cleared;  // those whose entry may still be there
  for (const Step& step : kSteps) {
    auto removed = store.remove(kTokenService, step.entry);
    if (removed) {
      console::outf("  ✅ {} cleared", step.label);
      continue;
    }
    std::string text = removed.error().text();
    console::outf("  ⚠️  {} delete failed: {}", step.label, text);
    std::string item = fmt::format("{}: {}", step.item, text);
    if (removed.error().kind != platform::CredentialError::Kind::NotFound)
      not_cleared.push_back(item);
    failures.push_back(std::move(item));
  }
  if (failures.empty()) {
    console::outf("🗑️  All tokens cleared from {}", platform::kCredentialStoreName);
  } else {
    console::outf("⚠️  Some tokens could not be cleared: {}", fmt::join(failures, ", "));
  }
  if (!not_cleared.empty())
    return Err{fmt::format("Some tokens could not be cleared: {}", fmt::join(not_cleared, ", "))};
  return ok_unit;
}

Result<TokenExpiry> load_token_expiry() {
  auto stored = read_entry(kTokenExpiryEntry);
  if (!stored) return Err{stored.error().text()};
  auto expiry = parse_token_expiry(*stored);
  if (!expiry) return Err{expiry.error().text};
  return *expiry;
}

Result<bool> has_stored_tokens() {
  struct Entry {
    std::string_view entry;
    std::string_view label;  // the start of its console line
    std::string_view what;   // the name in the load's failure text
  };
  static constexpr Entry kEntries[] = {
      {kAccessTokenEntry, "Access token", "access token"},
      {kRefreshTokenEntry, "Refresh token", "refresh token"},
      {kTokenExpiryEntry, "Token expiry", "token expiry"},
  };

  console::out("🔍 Checking for stored tokens...");
  bool missing = false;
  std::optional<std::string> unreadable;  // the first entry that could not be read
  for (const Entry& e : kEntries) {
    auto read = read_entry(e.entry);
    if (read) {
      console::outf("  {} exists: true", e.label);
    } else if (read.error().kind == platform::CredentialError::Kind::NotFound) {
      console::outf("  {} exists: false", e.label);
      missing = true;
    } else {
      console::outf("  {} exists: unknown: {}", e.label, read.error().text());
      if (!unreadable) unreadable = read_failure(e.what, read.error(), e.entry);
    }
  }
  if (missing || !unreadable) {
    console::outf("🔍 Has all tokens: {}", !missing);
    return !missing;
  }
  console::out("🔍 Has all tokens: unknown");
  return Err{std::move(*unreadable)};
}

Result<bool> is_access_token_expired() {
  auto expiry = load_token_expiry();
  if (!expiry) return Err{expiry.error()};
  return now_seconds() >= expiry->access_token_expiry;
}

Result<bool> is_refresh_token_expired() {
  auto expiry = load_token_expiry();
  if (!expiry) return Err{expiry.error()};
  return now_seconds() >= expiry->refresh_token_expiry;
}

}  // namespace vl::auth::offline
